#pragma once
// The storage and media-cache content of the Data section: the warning shown in local-only
// mode, the free-space button with its result, and the backup row's place. Freeing space runs
// on a worker; its result is taken at the start of the window's frame.

#include <string>

#include "ui/settings/dialog_state.hpp"

namespace ui::settings_storage {

// The warning of local-only mode with its export button.
void local_only_note(SettingsDialogState& d);

// The free-space button: disabled (with a tooltip saying why) while the working copy's storage
// mode is LocalOnly, and while the action runs.
void free_space_row(SettingsDialogState& d);

// The action's result line.
void cache_message_row(const std::string& text);

// The text of an outcome: the freed sentence, then the pending one when anything waits for
// upload (even below 0.05 MB).
[[nodiscard]] std::string free_space_message(const FreeSpaceOutcome& outcome);

// Takes the free-space worker's result.
void poll_jobs(SettingsDialogState& d);

// The backup row's buttons and the backup note.
void backup_buttons(SettingsDialogState& d);
void backup_note();

// Whether the backup actions hold the window open: a prompt or an outcome message is shown, or
// a job runs.
[[nodiscard]] bool backup_holds_window(const SettingsDialogState& d);

}  // namespace ui::settings_storage
