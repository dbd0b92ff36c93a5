#pragma once
// Xlib has one error handler for the whole process, shared by every connection and thread, and
// its default ends the process. The program installs a handler of its own only while something
// expects errors, and that handler takes only the errors it was asked for:
//
// - X11ErrorTrap: the errors of the requests one connection sends while the trap lives, which
//   the code that sent them checks (the screen capture, the recorder, its bar and border);
// - X11ErrorWatch: every error of one connection outside its traps, handed to a callback (the
//   main window's connection, whose window another client may destroy).
//
// Every other error (another connection's, or one of the trapped connection from a request sent
// before the trap) goes to the handler that was installed before, as if ours were not there:
// the one installed when the first of the traps and watches living at once was made, whatever
// was set meanwhile. Once the last trap and watch have gone that handler is put back.

#include <X11/Xlib.h>

#include <atomic>
#include <functional>

namespace platform::x11 {

class X11ErrorTrap {
public:
    // Traps the errors of the requests sent on `dpy` from now on.
    explicit X11ErrorTrap(Display* dpy);
    // Waits for the server to handle the requests sent since the last sync, so that none of
    // their errors arrives after the trap; the last trap or watch puts the previous handler back.
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent on the display, then returns the
    // error code of the last trapped error since the previous call (0: none) and clears it.
    [[nodiscard]] int sync_and_take();

    [[nodiscard]] Display* display() const { return dpy_; }
    // The serial of the first request the trap covers.
    [[nodiscard]] unsigned long first_serial() const { return first_serial_; }
    // Called by the process's handler, under its lock.
    void record(int error_code) { last_error_.store(error_code, std::memory_order_relaxed); }

private:
    Display* dpy_;
    unsigned long first_serial_;
    std::atomic<int> last_error_{0};
};

class X11ErrorWatch {
public:
    // Hands each error of `dpy` that no trap takes to `on_error` (none: the error is dropped),
    // on the thread that received it, until the watch goes. `on_error` must not call Xlib or
    // make or end a trap or watch.
    explicit X11ErrorWatch(Display* dpy, std::function<void(const XErrorEvent&)> on_error = {});
    ~X11ErrorWatch();
    X11ErrorWatch(const X11ErrorWatch&) = delete;
    X11ErrorWatch& operator=(const X11ErrorWatch&) = delete;

    [[nodiscard]] Display* display() const { return dpy_; }
    // Called by the process's handler, under its lock.
    void notify(const XErrorEvent& ev) const {
        if (on_error_) on_error_(ev);
    }

private:
    Display* dpy_;
    std::function<void(const XErrorEvent&)> on_error_;
};

}  // namespace platform::x11
