#pragma once
// Whether the program's main window still exists. Another client of the window system may
// destroy it (as `xdotool windowclose` does) without asking the program first; the program then
// ends its run as a close does, instead of going on with no window or being ended from inside
// the window system's library by its default error handling.

#include <memory>

namespace platform {

class WindowPresence {
public:
    virtual ~WindowPresence() = default;
    // Asks the window system whether the window still exists (one round trip). False as well
    // once an error about the window has been seen.
    [[nodiscard]] virtual bool exists() = 0;
    // Whether an error about the window has been seen since the watch began (no round trip):
    // a request on a window that no longer exists fails that way.
    [[nodiscard]] virtual bool lost() const = 0;
};

// Watches `window` (an X11 window id) of the connection `display` (an Xlib Display*, as
// glfwGetX11Display gives it). While the watch lives, no X error of that connection ends the
// process: an error about the window marks it lost, other errors are logged. Null when
// `display` is null. exists() needs the connection open; the watch itself is best ended after
// the window and the connection are closed, so that the errors of their last requests still
// find it.
[[nodiscard]] std::unique_ptr<WindowPresence> watch_window(void* display, unsigned long window);

}  // namespace platform
