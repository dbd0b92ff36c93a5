// The compositor check against a real X server: a bare Xvfb has no compositing manager; a
// client that owns the screen's compositor selection counts as one, until it lets go.

#include "platform/compositor.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "support/private_display.hpp"

namespace {

TEST(CompositorOnX, FollowsTheOwnerOfTheScreensCompositorSelection) {
    test_support::use_private_display();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "no X display";
    EXPECT_EQ(platform::compositor_state(), platform::Compositor::Missing);

    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.c_str(), False);
    const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, selection, owner, CurrentTime);
    XSync(dpy, False);
    EXPECT_EQ(platform::compositor_state(), platform::Compositor::Running);

    // Another screen's selection does not count.
    XSetSelectionOwner(dpy, selection, None, CurrentTime);
    XSetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S7", False), owner, CurrentTime);
    XSync(dpy, False);
    EXPECT_EQ(platform::compositor_state(), platform::Compositor::Missing);

    XDestroyWindow(dpy, owner);
    XCloseDisplay(dpy);
}

}  // namespace
