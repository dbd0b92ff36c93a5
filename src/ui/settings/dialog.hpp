#pragma once
// The settings window: a tab bar of five sections, the selected section's grid in a scroll
// area, and the save row. While open it pushes the fields the user changed to the process-wide
// settings in every frame (the rest of the program shows them at once) and applies the edited
// language; the video-cache cap and the storage mode wait for save and close. It grows to fit its
// content three frames after it opens, after a change of section, of the logo or of the storage
// mode, and never shrinks while open.

#include <imgui.h>

#include "ui/settings/dialog_state.hpp"
#include "ui/widgets/dialog_keys.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace ui::settings_dialog {

// The size a fit gives the window: the content's needs, never below the last fitted size nor
// the initial size, within 95 % of the work area's width and the smaller of 80 % of the monitor
// height and 95 % of the work area's height (when the monitor is known). Components that are
// not numbers are ignored.
[[nodiscard]] ImVec2 fit_size(ImVec2 needed, ImVec2 fitted, const app::ScreenInfo& screen);

// One frame of the window's body inside its dialog window. True when the window wants another
// frame soon (a fit is counting down).
bool show(SettingsDialogState& d, const DialogKeys& keys, const app::ScreenInfo& screen);

}  // namespace ui::settings_dialog
