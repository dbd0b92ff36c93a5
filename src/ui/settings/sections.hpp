#pragma once
// The central panel of the settings window: the grid of the selected section and the rows of
// each section. Every widget edits the window's working copy.

#include "ui/settings/dialog_state.hpp"

namespace ui::settings_sections {

// The grid of `d.section` (its own id per section) with that section's rows.
void section_grid(SettingsDialogState& d);

void general_rows(SettingsDialogState& d);
void recording_rows(SettingsDialogState& d);
void advanced_rows(SettingsDialogState& d);
void appearance_rows(SettingsDialogState& d);
void data_rows(SettingsDialogState& d);

}  // namespace ui::settings_sections
