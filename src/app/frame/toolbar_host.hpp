/*
 * Lets the toolbar's drawing code work on the application through the abstract
 * ui::toolbar::ToolbarHost. App::run_top_panels builds a host on the stack and passes it to
 * toolbar_panel, which reads state and hands over window changes and button requests through the
 * overrides. The host has no data of its own beyond two references, so it is cheap to build anew
 * for every frame.
 */
#pragma once
// The application as the main toolbar sees it, for one frame.

#include "ui/toolbar/toolbar_host.hpp"

namespace app {

class App;
struct Frame;

class AppToolbarHost final : public ui::toolbar::ToolbarHost {
public:
    AppToolbarHost(App& app, Frame& frame) : app_(app), frame_(frame) {}

    [[nodiscard]] interaction::CanvasState& canvas() override;
    [[nodiscard]] ui::toolbar::ToolbarState& toolbar() override;
    [[nodiscard]] bool dialog_open() const override;
    [[nodiscard]] bool recording() const override;
    [[nodiscard]] bool encoder_available() const override;
    [[nodiscard]] std::optional<ui::toolbar::OpenCaseRef> open_case() const override;
    [[nodiscard]] cases::sync::SyncCountsSnapshot sync_counts() const override;
    [[nodiscard]] uint64_t failure_clock_ms() const override;
    [[nodiscard]] ui::toolbar::DisplayInfo display() const override;

    void set_min_inner_size(float width, float height) override;
    void set_inner_size(float width, float height) override;
    void set_outer_position(float x, float y) override;
    void request_repaint() override;

    void open_engine_config_for_default_markers() override;
    void open_reluctor_wheel_dialog() override;
    void request_save_screen() override;
    void request_save_case() override;
    void open_case_browser() override;
    void open_case_browser_on(const ui::toolbar::OpenCaseRef& open_case) override;
    void new_case() override;
    void request_record() override;
    void open_settings() override;
    void open_cylinders_dialog() override;
    void open_engine_animation() override;
    void open_waves_animation() override;
    void open_about() override;

private:
    // Borrowed, not owned: both objects must outlive the host, so a host must not be kept beyond
    // the frame it was built for.
    App& app_;
    Frame& frame_;
};

}  // namespace app
