#pragma once
// What the host of a dialog window saw in this frame and hands to the dialog's body: Escape and
// Enter as one-shot presses while the window had the focus, and a use of the window's close
// button. The body acts on them after it has laid itself out.

namespace ui {

struct DialogKeys {
    bool escape = false;
    bool enter = false;
    bool close_requested = false;
};

}  // namespace ui
