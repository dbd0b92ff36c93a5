// Step 22, dialog hosting: every open dialog in its own window over the main window, in a fixed
// order, with a layer under them that keeps the main window from taking input. Each body gets the
// frame's Escape and Enter (one-shot, for the focused dialog) and its close button. When the last
// dialog has closed, the main window gets the keyboard back.
//
// Step 10, the start-up language prompt, is shown the same way.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/cases/key_reset_notice.hpp"
#include "i18n/messages.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "ui/case_forms/open_target_dialog.hpp"
#include "ui/case_forms/save_case_dialog.hpp"
#include "ui/language_dialog.hpp"
#include "ui/open_case/window.hpp"
#include "ui/widgets/viewport_keys.hpp"

namespace app {

namespace {

// The dialog windows' fixed ids.
constexpr uint64_t kCylindersId = 0x5156'0000'0000'0a02ULL;
constexpr uint64_t kReluctorWheelId = 0x5156'0000'0000'0a03ULL;
constexpr uint64_t kEngineConfigId = 0x5156'0000'0000'0a04ULL;
constexpr uint64_t kTransducerDebugId = 0x5156'0000'0000'0a0cULL;
constexpr uint64_t kLanguagePromptId = 0x5156'0000'0000'0a10ULL;
constexpr uint64_t kKeyResetId = 0x5156'0000'0000'0a11ULL;

std::string title(std::string_view id) { return i18n::messages::tr_display(id); }

// Shows one dialog; its body gets the keys and the close button of this frame. A window still
// settling into its size gets another frame.
template <class Body>
void show_dialog(Frame& f, DialogPlacements& placements, uint64_t id, std::string_view title_id, ImVec2 size,
                 const bool& open, Body&& body) {
    const bool settling =
        show_dialog_window({id, title(title_id), size}, f.input.screen, placements, open, [&](DialogWindowFrame& w) {
            // Both keys are polled in every frame so that their memories stay current.
            const bool escape = viewport_key_pressed(ImGuiKey_Escape);
            const bool enter = viewport_key_pressed(ImGuiKey_Enter);
            body(ui::DialogKeys{.escape = escape, .enter = enter, .close_requested = w.close_requested()});
        });
    if (settling) f.ctx.request_repaint();
}

}  // namespace

void App::host_dialogs(Frame& f) {
    // The browser shown again as it was left.
    if (std::exchange(requests.open_case_browser, false)) open_case_dialog.open = true;
    const bool open_before =
        dialogs.any_open() || update_windows_open() || open_case_dialog.open || case_store.key_reset_notice_open;
    DialogPlacements& p = dialogs.placements;
    if (open_before) block_main_window(p);

    if (dialogs.cylinders.open) {
        show_dialog(f, p, kCylindersId, "pressure-waveform-overlays", {500, 200}, dialogs.cylinders.open,
                    [&](const ui::DialogKeys& k) { ui::cylinders_dialog::show(dialogs.cylinders, k); });
    }
    if (dialogs.reluctor_wheel.open) {
        show_dialog(f, p, kReluctorWheelId, "insert-reluctor-wheel-markers", {350, 200}, dialogs.reluctor_wheel.open,
                    [&](const ui::DialogKeys& k) {
            ui::engine_template::show_reluctor_wheel_dialog(dialogs.reluctor_wheel, k);
        });
    }
    if (dialogs.engine_config.open) {
        show_dialog(f, p, kEngineConfigId, "insert-default-vertical-markers", {300, 130}, dialogs.engine_config.open,
                    [&](const ui::DialogKeys& k) {
            ui::EngineConfigDialog& d = dialogs.engine_config;
            if (ui::engine_config_dialog::show(d, d.fit_frames > 0, k)) f.ctx.request_repaint();
        });
    }
    if (dialogs.about.open) {
        const ui::about_dialog::AboutInfo info = ui::about_dialog::current_info();
        const bool settling =
            show_dialog_window({ui::about_dialog::kViewportId, title("about"), ui::about_dialog::kInnerSize},
                               f.input.screen, p, dialogs.about.open,
                               [&](DialogWindowFrame& w) { ui::about_dialog::show_viewport(w, dialogs.about, info); });
        if (settling || dialogs.about.checking) f.ctx.request_repaint();  // settling, or the spinner turns
    }
    if (dialogs.transducer_debug.open) {
        show_dialog(f, p, kTransducerDebugId, "transducer-debug-title", {380, 260}, dialogs.transducer_debug.open,
                    [&](const ui::DialogKeys& k) {
            ui::engine_template::show_transducer_debug_dialog(dialogs.transducer_debug, k);
        });
    }

    if (dialogs.save_case.open) {
        ui::SaveCaseDialog& d = dialogs.save_case;
        show_dialog(f, p, ui::save_case_dialog::kViewportId, ui::save_case_dialog::title_id(d),
                    ui::save_case_dialog::inner_size(f.input.screen.monitor_size), d.open,
                    [&](const ui::DialogKeys& k) { ui::save_case_dialog::show_viewport(d, k); });
    }

    if (open_case_dialog.open) {
        ui::OpenCaseDialog& d = open_case_dialog;
        ui::open_case_dialog::BrowserFrame browser;
        ui::open_case_dialog::check_retry(d, f.input.time, browser);
        show_dialog(f, p, ui::open_case_dialog::kViewportId, "open-case-title", ui::open_case_dialog::kInnerSize, d.open,
                    [&](const ui::DialogKeys& k) { ui::open_case_dialog::show_viewport(d, k, f.input.time, browser); });
        if (browser.repaint_now) f.ctx.request_repaint();
        if (browser.repaint_at) f.ctx.request_repaint_after_seconds(std::max(0.0, *browser.repaint_at - f.input.time));
    }

    if (dialogs.open_target.open) {
        ui::OpenTargetDialog& d = dialogs.open_target;
        show_dialog(f, p, ui::open_target_dialog::kViewportId, "open-target-title", ui::open_target_dialog::kInnerSize,
                    d.open, [&](const ui::DialogKeys& k) {
            if (ui::open_target_dialog::show(d, k)) f.ctx.request_repaint();
        });
    }

    if (dialogs.edit_vehicle.open) {
        ui::EditVehicleDialog& d = dialogs.edit_vehicle;
        show_dialog(f, p, ui::edit_vehicle_dialog::kViewportId, "edit-vehicle-title", ui::edit_vehicle_dialog::kInnerSize,
                    d.open, [&](const ui::DialogKeys& k) {
            if (ui::edit_vehicle_dialog::show_viewport(d, k)) f.ctx.request_repaint();
        });
    }

    host_settings_dialog(f);
    host_animation_windows(f);
    host_feed_windows(f);
    host_key_reset_notice(f);

    if (open_before && !dialogs.any_open() && !update_windows_open() && !open_case_dialog.open &&
        !case_store.key_reset_notice_open) {
        // The keyboard goes back to the main window: away from the closed dialog's window, and
        // the native window to the front when the window manager let another take it.
        ImGui::SetWindowFocus(nullptr);
        if (f.ctx.window() != nullptr) glfwFocusWindow(f.ctx.window());
    }
}

void App::host_key_reset_notice(Frame& f) {
    bool& open = case_store.key_reset_notice_open;
    if (!open) return;
    const std::string_view body = key_reset_body_id(settings::case_storage_mode_now());
    const float height = key_reset_height(text_height(title("cases-key-reset-title"), 17.0f, kKeyResetWrap),
                                          text_height(title(body), 14.0f, kKeyResetWrap), ImGui::GetStyle().ItemSpacing.y);
    const bool settling = show_dialog_window({kKeyResetId, "Quorvalen", {kKeyResetWidth, height}}, f.input.screen,
                                             dialogs.placements, open, [&](DialogWindowFrame& w) {
        notice_viewport([&](bool& o) { key_reset_notice(body, o); }, open, w);
    });
    if (settling) f.ctx.request_repaint();
}

// Until the user confirms a language the frame shows nothing else.
void App::show_language_prompt(Frame& f) {
    show_dialog(f, dialogs.placements, kLanguagePromptId, "select-your-language", {350, 120},
                startup.language_prompt.open, [&](const ui::DialogKeys& k) { ui::language_dialog::show(startup.language_prompt, k); });
}

}  // namespace app
