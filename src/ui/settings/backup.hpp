#pragma once
// The backup actions of the settings window: the export and import buttons, the file dialogs
// (run on workers, as every file dialog is), the export warning, the merge-or-replace choice and
// the replace confirmation, the worker "cases-backup" with its progress window over a backdrop
// that takes every click, and the outcome message. The window calls `show_windows` once per
// frame after its rows; everything else happens there or in the buttons.

#include <string>

#include "cases/backup/backup_job.hpp"
#include "ui/settings/dialog_state.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui::settings_backup {

// Starts the worker for `job`: a new channel and cancel flag replace those of a job still
// running (whose messages are then never read). When the thread cannot be started the job state
// stays as it was and the outcome message says "backup-failed".
void start_backup_job(SettingsDialogState& d, cases::backup::BackupJob job);

// The row's two buttons, enabled while no job runs and no file dialog is open.
void backup_buttons(SettingsDialogState& d);
// What the export button does (also the local-only note's export button).
void request_export(SettingsDialogState& d);
// What the import button does: the open dialog on its worker.
void request_import(SettingsDialogState& d);

// Takes the file dialogs' answers (called at the start of the window's frame).
void poll_dialogs(SettingsDialogState& d);

// The backup windows of this frame, in order: export warning, import choice, replace
// confirmation, the running job's progress, the outcome message, then the start of a pending
// import. True while a job runs (the window asks to be drawn again within 200 ms).
bool show_windows(SettingsDialogState& d, const DialogKeys& keys);

// The message shown for a job's outcome.
[[nodiscard]] std::string outcome_text(const cases::backup::BackupSummary& s, bool is_import);
[[nodiscard]] std::string outcome_text(const cases::backup::BackupError& e);

// "quorvalen-YYYY-MM-DD.zip" for a Unix time, the date in UTC.
[[nodiscard]] std::string proposed_file_name(int64_t unix_seconds);

}  // namespace ui::settings_backup
