#pragma once
// The App's dialog group: one state per dialog, each with its open flag, and what hosting them
// keeps between frames.

#include "ui/about_dialog.hpp"
#include "ui/dialog_viewport.hpp"

namespace app {

struct DialogStates {
    ui::about_dialog::AboutDialogState about;

    // Where each dialog window was last placed, and which had the focus.
    DialogPlacements placements;

    // True while any dialog window is open; the main window takes no input then.
    [[nodiscard]] bool any_open() const { return about.open; }
};

}  // namespace app
