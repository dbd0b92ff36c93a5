// The UI connection's windows on a private X server: only this connection's windows, hidden
// ones marked, the main window left out of the visible list, owners set and read back.

#include "platform/thread_windows.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "support/private_display.hpp"

namespace {

// Creates windows on two connections to one X server and checks what the list made for the first
// connection says about them. The windows are override-redirect, so a window manager does not move
// or reparent them and their positions can be compared exactly. Xlib buffers requests, so both
// connections are synced before the first list is read.
Window make_window(Display* dpy, int x, int y, bool map) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, 50, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect, &a);
    if (map) XMapWindow(dpy, w);
    return w;
}

TEST(ThreadWindowsOnX, ListsOnlyThisConnectionsVisibleWindows) {
    test_support::use_private_display();
    Display* ui = XOpenDisplay(nullptr);
    if (!ui) GTEST_SKIP() << "no X display";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const Window main = make_window(ui, 0, 0, true);
    const Window dialog = make_window(ui, 100, 100, true);
    const Window hidden = make_window(ui, 200, 200, false);
    const Window foreign = make_window(other, 300, 300, true);
    XSync(other, False);
    XSync(ui, False);

    auto windows = platform::x11_thread_windows(ui);
    ASSERT_TRUE(windows);
    const auto all = windows->list_windows();
    std::vector<modal::WindowId> ids;
    for (const auto& w : all) ids.push_back(w.id);
    // A new window goes on top of its siblings, so bottom-to-top order is creation order here.
    EXPECT_EQ(ids, (std::vector<modal::WindowId>{main, dialog, hidden})) << "stacking order, ours only";
    EXPECT_FALSE(all[2].visible);
    ASSERT_TRUE(all[1].rect);
    EXPECT_EQ(all[1].rect->x, 100);
    EXPECT_EQ(all[1].rect->width, 50u);

    EXPECT_EQ(platform::visible_thread_windows(*windows, main), (std::vector<modal::WindowId>{dialog}));
    // Only the main window: nothing.
    XUnmapWindow(ui, dialog);
    XSync(ui, False);
    // The main window is still mapped and is left out because it is passed as such; the other two
    // are unmapped.
    EXPECT_TRUE(platform::visible_thread_windows(*windows, main).empty());
    XMapWindow(ui, dialog);
    XSync(ui, False);

    windows->set_owner(dialog, main);
    windows->set_enabled(dialog, false);
    // Reads a fresh list, because the one above was taken before the owner and the enabled state
    // were set.
    for (const auto& w : windows->list_windows()) {
        if (w.id != dialog) continue;
        EXPECT_EQ(w.owner, modal::WindowId{main});
        EXPECT_FALSE(w.enabled);
    }
    (void)foreign;
    // Closing a connection destroys its windows, so this one stays open until the last list has
    // been read.
    XCloseDisplay(other);
    XCloseDisplay(ui);
}

}  // namespace
