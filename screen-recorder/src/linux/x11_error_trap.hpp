#pragma once
// Xlib's default error handler ends the process. While a recorder, overlay or border holds an
// X11ErrorTrap, errors are recorded instead, and the code that made a request checks them.

#include <X11/Xlib.h>

namespace screen_recorder::x11 {

class X11ErrorTrap {
public:
    X11ErrorTrap();   // installs the recording handler (shared by every holder)
    ~X11ErrorTrap();  // the last holder restores the previous handler
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent on `dpy`, then returns the error
    // code of the last error seen since the previous call (0: none) and clears it.
    int sync_and_take(Display* dpy);
};

}  // namespace screen_recorder::x11
