#pragma once
// The UI thread's top-level windows, for keeping dialogs owned by the main window and above
// it. On X11 the windows "of the UI thread" are the windows created through the UI thread's
// display connection (GLFW's): X hands every connection its own range of resource ids, so a
// window's id tells which connection made it.

#include <memory>
#include <vector>

#include "util/modal.hpp"

namespace platform {

// The windows of the connection `display` (an Xlib Display*, as glfwGetX11Display gives it):
// top-level windows and client windows inside window-manager frames, in stacking order,
// with their visibility (mapped and viewable), owner (WM_TRANSIENT_FOR) and rectangle on the
// root window. set_owner sets WM_TRANSIENT_FOR, which window managers use to keep a window
// above its owner. X11 has no disabled windows: set_enabled records the state, which
// list_windows reports back, and changes nothing on the screen. The display must outlive it.
[[nodiscard]] std::unique_ptr<modal::WindowSystem> x11_thread_windows(void* display);

// One enumeration's collected windows.
struct VisibleWindowList {
    std::vector<modal::WindowId> handles;
    modal::WindowId exclude = 0;  // never collected (the main window)
};

// The enumeration callback: collects `window` unless it is hidden or excluded. Returns true:
// the enumeration always goes on to the last window.
bool enum_visible_window(const modal::WindowInfo& window, VisibleWindowList& list);

// Runs the enumeration over every window of `windows` with `exclude` left out.
[[nodiscard]] VisibleWindowList visible_thread_windows(modal::WindowSystem& windows, modal::WindowId exclude);

}  // namespace platform
