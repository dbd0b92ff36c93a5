/*
 * Draws the closing buttons and carries out their actions on the dialog state. Saving merges the
 * edits into the shared settings first, and the flags this returns decide which follow-up steps
 * run; cancelling undoes the live edits instead. Both end by clearing `d.open`.
 */
#include "ui/settings/save_row.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "ui/settings/writeback.hpp"
#include "ui/widgets/buttons.hpp"

namespace ui::settings_save_row {

void save_and_close(SettingsDialogState& d) {
    const auto changes = settings::update([&](settings::Settings& global) {
        return settings_writeback::save_fields(global, d.working, d.snapshot, d.live);
    });
    // The file is written from the store once the lock is released, off the UI thread.
    settings::save_settings_in_background();
    if (changes.storage_mode) d.pending_storage_mode = d.working.case_storage_mode;
    // The worker starts after the update above, since it reads the cap from there. It captures its
    // own copy of the store handle, not `d`, because the dialog may be gone before it ends.
    if (changes.video_cap) {
        // Reads the new cap from the store, which already holds it.
        std::thread t = util::spawn_named("media-cache-cap", [store = d.services.media_cache] {
            store->apply_cap_from_settings();
        });
        // Detaching a thread that is not joinable would throw.
        if (t.joinable()) t.detach();
    }
    if (changes.locale) settings_dialog::apply_locale(d, d.working.locale);
    d.open = false;
}

void cancel(SettingsDialogState& d) {
    settings::update([&](settings::Settings& global) { settings_writeback::undo_live(global, d.live); });
    // The language was applied live, so the opening one has to be applied again.
    settings_dialog::apply_locale(d, d.snapshot.locale);
    d.open = false;
}

void show(SettingsDialogState& d) {
    using i18n::messages::tr_display;
    if (icon_button("✓", tr_display("save-and-close"))) save_and_close(d);
    ImGui::SameLine();
    if (icon_button("✕", tr_display("cancel"))) cancel(d);
    if (d.debug_mode) {
        ImGui::SameLine();
        if (icon_button("⚙", tr_display("transducer-debug-open"))) d.fine_tuning_requested = true;
    }
}

}  // namespace ui::settings_save_row
