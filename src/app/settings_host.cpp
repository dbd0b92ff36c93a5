// The settings window in the dialog hosting step, and what it hands to the rest of the
// application after it has been drawn.

#include <imgui.h>

#include <utility>

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "resources/texture.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/widgets/viewport_keys.hpp"

namespace app {

namespace {

constexpr uint64_t kSettingsId = 0x5156'0000'0000'0a16ULL;

// The window shows the storage mode the settings hold now: a mode another window saved while it
// was open, or before it opened and this window had not looked since, replaces the one it found
// at opening, and the one shown too unless the user picked another here. A pick that now equals
// the mode in force is no switch; one that differs switches from it.
void follow_storage_mode(ui::SettingsDialogState& s) {
    const auto mode = settings::case_storage_mode_now();
    if (mode == s.snapshot.case_storage_mode) return;
    if (s.working.case_storage_mode == s.snapshot.case_storage_mode) s.working.case_storage_mode = mode;
    s.snapshot.case_storage_mode = mode;
}

}  // namespace

void App::bind_settings_dialog(bool debug) {
    ui::SettingsDialogState& s = dialogs.settings;
    s.debug_mode = debug;
    s.services.file_dialog = capture.file_dialog;
    s.services.media_cache = ui::cloud_media_cache();
    s.services.upload_texture = [](std::string name, const resources::RgbaImage& image) {
        return resources::upload_texture(std::move(name), image);
    };
    // The media of the open case: the background pictures of its captures.
    s.services.open_case_media = [this] {
        ui::MediaIds ids;
        if (case_state.current_case) {
            for (const CaptureEntry& c : case_state.current_case->captures) {
                if (c.background_media_uuid) ids.insert(*c.background_media_uuid);
            }
        }
        return ids;
    };
}

void App::host_settings_dialog(Frame& f) {
    ui::SettingsDialogState& s = dialogs.settings;
    if (s.open) {
        follow_storage_mode(s);
        const DialogWindowSettings window{kSettingsId, i18n::messages::tr_display("settings"),
                                          ui::settings_dialog::kInitialSize};
        show_dialog_window(window, f.input.screen, dialogs.placements, s.open, [&](DialogWindowFrame& w) {
            // Both keys are polled in every frame so that their memories stay current.
            const bool escape = viewport_key_pressed(ImGuiKey_Escape);
            const bool enter = viewport_key_pressed(ImGuiKey_Enter);
            const ui::DialogKeys keys{.escape = escape, .enter = enter, .close_requested = w.close_requested()};
            if (ui::settings_dialog::show(s, keys, f.input.screen)) f.ctx.request_repaint();
            // A backup job's progress shows without input: another frame within 200 ms.
            if (s.backup_job) f.ctx.request_repaint_after(std::chrono::milliseconds(200));
        });
    }
    if (s.fine_tuning_requested) {
        s.fine_tuning_requested = false;
        ui::open_transducer_debug_dialog(dialogs.transducer_debug, settings::get());
    }
    if (s.pending_storage_mode) {
        // The storage-switch window is not built yet: the request waits for it there.
        requests.storage_switch_to = std::exchange(s.pending_storage_mode, std::nullopt);
    }
}

}  // namespace app
