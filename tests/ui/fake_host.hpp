/*
 * Stands in for the application behind the toolbar interface. A test sets the plain fields, the
 * getters hand them to the toolbar, and the toolbar's calls come back as entries in two logs and a
 * repaint counter. Nothing here carries a request out: request_record leaves is_recording as it
 * was, so a test that needs the effect sets the field itself, for example from on_request.
 */
#pragma once
// The application as a toolbar test sees it: a canvas, the toolbar's state, the other
// subsystems' state as plain fields, and every request and window command in a log.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolbar/toolbar_host.hpp"

namespace qrv_test {

class FakeHost final : public ui::toolbar::ToolbarHost {
public:
    interaction::CanvasState canvas_state;
    ui::toolbar::ToolbarState state;
    bool dialog = false;
    bool is_recording = false;
    bool encoder = false;
    std::optional<ui::toolbar::OpenCaseRef> case_ref;
    cases::sync::SyncCountsSnapshot counts;
    uint64_t now_ms = 1'000'000'000;
    // The second rectangle is 40 shorter than the screen, so code that mixes the two up gives a
    // different result.
    ui::toolbar::DisplayInfo display_info{interaction::PointF{1920, 1080},
                                          interaction::RectF{{0, 0}, {1920, 1040}}, 1.0f};
    std::vector<std::string> log;  // requests, in order
    // May stay empty. It runs before the entry is added, so a callback that reads log sees the
    // earlier requests only.
    std::function<void(const std::string&)> on_request;  // called with each request as it comes
    struct WindowCommand {
        std::string what;  // "min", "size" or "pos"
        // Width and height for "min" and "size", x and y for "pos".
        float a = 0.0f;
        float b = 0.0f;
    };
    // Kept apart from log, so the order between a request and a window command cannot be read
    // back.
    std::vector<WindowCommand> window_log;
    int repaints = 0;

    // A reference, so what the toolbar changes shows up in the test's own field.
    interaction::CanvasState& canvas() override { return canvas_state; }
    ui::toolbar::ToolbarState& toolbar() override { return state; }
    bool dialog_open() const override { return dialog; }
    bool recording() const override { return is_recording; }
    bool encoder_available() const override { return encoder; }
    std::optional<ui::toolbar::OpenCaseRef> open_case() const override { return case_ref; }
    cases::sync::SyncCountsSnapshot sync_counts() const override { return counts; }
    uint64_t failure_clock_ms() const override { return now_ms; }
    ui::toolbar::DisplayInfo display() const override { return display_info; }

    void set_min_inner_size(float w, float h) override { window_log.push_back({"min", w, h}); }
    void set_inner_size(float w, float h) override { window_log.push_back({"size", w, h}); }
    void set_outer_position(float x, float y) override { window_log.push_back({"pos", x, y}); }
    void request_repaint() override { ++repaints; }

    void open_engine_config_for_default_markers() override { note("engine_config"); }
    void open_reluctor_wheel_dialog() override { note("reluctor_wheel"); }
    void request_save_screen() override { note("save_screen"); }
    void request_save_case() override { note("save_case"); }
    void open_case_browser() override { note("case_browser"); }
    void open_case_browser_on(const ui::toolbar::OpenCaseRef& c) override {
        // Plate "ABC1D23" with uuid "u1" is logged as "case_browser_on:ABC1D23/u1".
        note("case_browser_on:" + c.plate + "/" + c.case_uuid);
    }
    void new_case() override { note("new_case"); }
    void request_record() override { note("record"); }
    void open_settings() override { note("settings"); }
    void open_cylinders_dialog() override { note("cylinders"); }
    void open_engine_animation() override { note("engine_animation"); }
    void open_waves_animation() override { note("waves_animation"); }
    void open_about() override { note("about"); }

private:
    // The callback has to come first, since the push moves the text out.
    void note(std::string what) {
        if (on_request) on_request(what);
        log.push_back(std::move(what));
    }
};

}  // namespace qrv_test
