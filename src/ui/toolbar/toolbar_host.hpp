#pragma once
// ToolbarHost: the main toolbar's view of the application. The toolbar reads the canvas, the
// window and the state of the other subsystems through it, and hands the requests that other
// subsystems serve (dialogs, capture, recording, the case browser) back through it; the
// application implements it, tests use a fake.

#include <optional>
#include <string>

#include "cases/sync/sync_counts.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/geometry.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

// The case open in the window, as the case menu needs it.
struct OpenCaseRef {
    std::string plate;
    std::string case_uuid;
};

// The monitor the main window is on, in points; none where the platform reports none.
struct DisplayInfo {
    std::optional<interaction::PointF> monitor_size;
    std::optional<interaction::RectF> work_area;
    float pixels_per_point = 1.0f;
};

class ToolbarHost {
public:
    virtual ~ToolbarHost() = default;

    [[nodiscard]] virtual interaction::CanvasState& canvas() = 0;
    [[nodiscard]] virtual ToolbarState& toolbar() = 0;

    // A dialog is open that the toolbar must not act under: settings, pressure-waveform
    // overlays, reluctor wheel, engine configuration, engine animation, valve timing, the
    // save-case form, the case browser or About.
    [[nodiscard]] virtual bool dialog_open() const = 0;
    [[nodiscard]] virtual bool recording() const = 0;
    [[nodiscard]] virtual bool encoder_available() const = 0;
    [[nodiscard]] virtual std::optional<OpenCaseRef> open_case() const = 0;
    [[nodiscard]] virtual cases::sync::SyncCountsSnapshot sync_counts() const = 0;
    // Now on the clock of SyncCountsSnapshot::last_network_failure_ms.
    [[nodiscard]] virtual uint64_t failure_clock_ms() const = 0;
    [[nodiscard]] virtual DisplayInfo display() const = 0;

    // Window commands, in points.
    virtual void set_min_inner_size(float width, float height) = 0;
    virtual void set_inner_size(float width, float height) = 0;
    virtual void set_outer_position(float x, float y) = 0;
    // Run the next frame without waiting for input (the flash and the cloud spinner move on).
    virtual void request_repaint() = 0;

    // Requests served elsewhere.
    // The engine configuration dialog with 4 cylinders, transducer cylinder 1 and its choices
    // reloaded; once it is confirmed the default vertical markers are placed.
    virtual void open_engine_config_for_default_markers() = 0;
    virtual void open_reluctor_wheel_dialog() = 0;  // a 60-2 wheel
    virtual void request_save_screen() = 0;
    virtual void request_save_case() = 0;
    virtual void open_case_browser() = 0;
    // The browser opened on the vehicle of the open case: `plate` already trimmed.
    virtual void open_case_browser_on(const OpenCaseRef& open_case) = 0;
    virtual void new_case() = 0;
    virtual void request_record() = 0;
    virtual void open_settings() = 0;
    virtual void open_cylinders_dialog() = 0;  // 4 cylinders, firing order 1-3-4-2
    virtual void open_engine_animation() = 0;
    virtual void open_waves_animation() = 0;
    virtual void open_about() = 0;
};

}  // namespace ui::toolbar
