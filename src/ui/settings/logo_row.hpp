#pragma once
// The company-logo row of the Appearance section: the buttons that load a picture into the
// working copy or remove it, and the preview under them. Reading and decoding run on workers
// (the file dialog blocks until the user closes it); their results are taken at the start of
// the window's frame.

#include "ui/settings/dialog_state.hpp"

namespace ui::settings_logo {

// The load button (disabled while a chosen file is being read) and, with a logo, the remove
// button; a refusal of the last chosen picture is shown beside them.
void company_logo_row(SettingsDialogState& d);

// The load button's click: a worker asks for a picture with the file dialog and reads it.
void start_load(SettingsDialogState& d);

// The preview of the working copy's logo, at most 100 × 100 points, never enlarged; its decode
// is started here when the logo has none yet.
void preview(SettingsDialogState& d);

// The points the preview is shown at for a picture of `width` × `height` pixels.
[[nodiscard]] ImVec2 preview_size(uint32_t width, uint32_t height);

// Takes what the logo workers handed back. A result of an earlier opening is dropped.
void poll_jobs(SettingsDialogState& d);

}  // namespace ui::settings_logo
