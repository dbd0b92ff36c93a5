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

// The ids of the visible windows of `windows`, in listed order, `exclude` (the main window)
// left out.
[[nodiscard]] std::vector<modal::WindowId> visible_thread_windows(modal::WindowSystem& windows,
                                                                  modal::WindowId exclude);

}  // namespace platform
