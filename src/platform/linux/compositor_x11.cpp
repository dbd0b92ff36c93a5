// The compositor check on X11: a compositing manager owns the selection "_NET_WM_CM_S<screen>"
// of the screen it composites (the extended window-manager hints' convention).

// Our headers before Xlib's: it defines macros (Status, None) that clash with them.
#include "platform/compositor.hpp"

#include <fmt/format.h>

#include <X11/Xlib.h>

namespace platform {

util::Result<Compositor> compositor_state() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return util::fail("compositor: cannot open display");
    const std::string name = fmt::format("_NET_WM_CM_S{}", DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.c_str(), False);
    const bool owned = selection != None && XGetSelectionOwner(dpy, selection) != None;
    XCloseDisplay(dpy);
    return owned ? Compositor::Running : Compositor::Missing;
}

}  // namespace platform
