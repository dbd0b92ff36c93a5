/*
 * Connects the toolbar to the App: queries read the App's state, and orders change it. Saving,
 * recording and starting a new case only set a request flag here, while dialogs are opened through
 * their own state. The window setters call GLFW at once and do nothing to the window when the
 * frame has none.
 */
#include "app/frame/toolbar_host.hpp"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/frame/screen_info.hpp"
#include "settings/store.hpp"
#include "ui/animation/engine_animation_dialog.hpp"
#include "ui/animation/waves_animation_dialog.hpp"
#include "ui/settings/dialog_state.hpp"

namespace app {

namespace {

// The clamp comes before the rounding so that the result fits an int: -5 gives 0, and 300.5 gives
// 301.
int to_screen(float points) { return static_cast<int>(std::lround(std::clamp(points, 0.0f, 1e6f))); }

}  // namespace

interaction::CanvasState& AppToolbarHost::canvas() { return app_.canvas; }
ui::toolbar::ToolbarState& AppToolbarHost::toolbar() { return app_.toolbar; }

// The update windows and the open-case dialog are asked separately, beside what any_open reports.
bool AppToolbarHost::dialog_open() const {
    return app_.dialogs.any_open() || app_.update_windows_open() || app_.open_case_dialog.open;
}

bool AppToolbarHost::recording() const { return app_.recording.recording.has_value(); }
bool AppToolbarHost::encoder_available() const { return app_.recording.h264_encoder_available; }

std::optional<ui::toolbar::OpenCaseRef> AppToolbarHost::open_case() const {
    const auto& open = app_.case_state.current_case;
    if (!open) return std::nullopt;
    return ui::toolbar::OpenCaseRef{open->plate, open->case_uuid};
}

cases::sync::SyncCountsSnapshot AppToolbarHost::sync_counts() const { return cases::sync::sync_counts().snapshot(); }
uint64_t AppToolbarHost::failure_clock_ms() const { return cases::sync::failure_clock_ms(); }

ui::toolbar::DisplayInfo AppToolbarHost::display() const {
    ui::toolbar::DisplayInfo d;
    // GLFW's screen coordinates (window, work area) are the toolkit's points.
    d.pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
    const auto monitor = window_monitor_area(frame_.ctx.window());
    // Without a monitor only the scale is filled in.
    if (!monitor) return d;
    // The video mode is in pixels; the toolbar's icon rule multiplies points back by the scale.
    const float ppp = d.pixels_per_point > 0.0f ? d.pixels_per_point : 1.0f;
    // A mode 3840 pixels wide at scale 2 becomes 1920 points.
    d.monitor_size = interaction::PointF{static_cast<float>(monitor->width) / ppp,
                                         static_cast<float>(monitor->height) / ppp};
    if (const auto& wa = monitor->work_area) {
        // Not divided by the scale, unlike the monitor size, because these values count as points
        // already.
        d.work_area = interaction::RectF{{static_cast<float>(wa->x), static_cast<float>(wa->y)},
                                         {static_cast<float>(wa->x + wa->width), static_cast<float>(wa->y + wa->height)}};
    }
    return d;
}

void AppToolbarHost::set_min_inner_size(float width, float height) {
    // Kept even when there is no window to apply it to.
    app_.shell.min_window_width = width;
    if (GLFWwindow* w = frame_.ctx.window()) {
        // Rounded up so that the limit does not fall below the width asked for: 812.3 becomes 813,
        // where plain rounding would give 812. The maximum size stays open.
        glfwSetWindowSizeLimits(w, to_screen(std::ceil(width)), to_screen(std::ceil(height)), GLFW_DONT_CARE,
                                GLFW_DONT_CARE);
    }
}

void AppToolbarHost::set_inner_size(float width, float height) {
    if (GLFWwindow* w = frame_.ctx.window()) glfwSetWindowSize(w, to_screen(width), to_screen(height));
}

// Through to_screen, negative coordinates become 0.
void AppToolbarHost::set_outer_position(float x, float y) {
    if (GLFWwindow* w = frame_.ctx.window()) glfwSetWindowPos(w, to_screen(x), to_screen(y));
}

void AppToolbarHost::request_repaint() { frame_.ctx.request_repaint(); }

void AppToolbarHost::open_engine_config_for_default_markers() {
    // The insertion starts from the engine configuration held in the dialogs' state.
    app_.dialogs.engine_insertion.begin(app_.dialogs.engine_config);
}

void AppToolbarHost::open_reluctor_wheel_dialog() { ui::reluctor_wheel_dialog::open(app_.dialogs.reluctor_wheel); }
// Sets a flag and returns; nothing is captured during this call. request_save_case works the same
// way with its own flag.
void AppToolbarHost::request_save_screen() { app_.capture.save_screen_requested = true; }
void AppToolbarHost::request_save_case() { app_.capture.capture_requested = true; }
void AppToolbarHost::open_case_browser() {
    // The browser needs the settings to open, so it is opened inside the read callback, where they
    // are at hand.
    settings::read([&](const settings::Settings& s) { app_.open_case_dialog.open_browser(s); });
}

void AppToolbarHost::open_case_browser_on(const ui::toolbar::OpenCaseRef& open_case) {
    // Differs from open_case_browser in naming the case to open on, by its plate and uuid.
    settings::read(
        [&](const settings::Settings& s) { app_.open_case_dialog.open_on_case(s, open_case.plate, open_case.case_uuid); });
}

void AppToolbarHost::new_case() { app_.requests.new_case_requested = true; }
void AppToolbarHost::request_record() { app_.recording.record_requested = true; }
void AppToolbarHost::open_settings() { ui::settings_dialog::open(app_.dialogs.settings); }
void AppToolbarHost::open_cylinders_dialog() { ui::cylinders_dialog::open(app_.dialogs.cylinders); }
void AppToolbarHost::open_engine_animation() { ui::engine_animation_dialog::open(app_.dialogs.animations.engine); }
void AppToolbarHost::open_waves_animation() { ui::waves_animation_dialog::open(app_.dialogs.animations.waves); }

// As F1 on the canvas opens it.
void AppToolbarHost::open_about() { app_.dialogs.about.open_dialog(); }

}  // namespace app
