#pragma once
// The bottom row of the settings window: save and close, cancel, and (started with --debug)
// the transducer fine-tuning button.

#include "ui/settings/dialog_state.hpp"

namespace ui::settings_save_row {

// Draws the buttons and carries out the one clicked, in this frame.
void show(SettingsDialogState& d);

// Makes the edits final: the fields the user changed into the process-wide settings, settings.json
// written once by a worker, a real change of the storage mode handed to the App, a new video
// cap applied to the cache by a short-lived worker; then the window closes.
void save_and_close(SettingsDialogState& d);

// Puts back what the window changed in the process-wide settings and closes; writes nothing.
void cancel(SettingsDialogState& d);

}  // namespace ui::settings_save_row
