// X11 backend of the main window's presence: a checked request on the window through the
// connection's XCB side, whose error comes back to the caller and never reaches an Xlib error
// handler, and a watch of the connection's errors.

// Project headers first: Xlib defines macros such as Status.
#include "platform/window_presence.hpp"
#include "util/logging.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "platform/linux/x11_error_trap.hpp"

namespace platform {
namespace {

// Errors of the connection logged one by one; after these only every hundredth, so that a
// stream of them cannot flood the log.
constexpr unsigned kErrorsLogged = 20;

class X11WindowPresence final : public WindowPresence {
public:
    X11WindowPresence(Display* dpy, Window window)
        : dpy_(dpy), window_(window), watch_(dpy, [this](const XErrorEvent& ev) { on_error(ev); }) {}

    bool exists() override {
        if (lost()) return false;
        xcb_connection_t* c = XGetXCBConnection(dpy_);
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), &error);
        // No answer at all: the connection is gone, and the window with it.
        const bool gone = reply == nullptr && (error == nullptr || error->error_code == BadWindow);
        std::free(reply);
        std::free(error);
        if (gone) lost_.store(true);
        return !lost();
    }

    bool lost() const override { return lost_.load(); }

private:
    void on_error(const XErrorEvent& ev) {
        const bool about_window =
            ev.resourceid == window_ && (ev.error_code == BadWindow || ev.error_code == BadDrawable);
        if (about_window) lost_.store(true);
        const unsigned seen = errors_.fetch_add(1);
        if (seen < kErrorsLogged || seen % 100 == 0) {
            util::logger("platform").warn("X error {} (request {}.{}) on resource {:#x}{}", int{ev.error_code},
                                          int{ev.request_code}, int{ev.minor_code}, ev.resourceid,
                                          about_window ? ": the main window no longer exists" : "");
        }
    }

    Display* dpy_;
    Window window_;
    std::atomic<bool> lost_{false};
    std::atomic<unsigned> errors_{0};
    x11::X11ErrorWatch watch_;  // last: it calls on_error until it goes
};

}  // namespace

std::unique_ptr<WindowPresence> watch_window(void* display, unsigned long window) {
    if (display == nullptr) return nullptr;
    return std::make_unique<X11WindowPresence>(static_cast<Display*>(display), static_cast<Window>(window));
}

}  // namespace platform
