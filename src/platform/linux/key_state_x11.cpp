/*
 * Asks the X server for the state of the whole keyboard and picks out Escape. The connection opens
 * on first use, stays open, and is used only under the mutex.
 */
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>

#include "platform/key_state.hpp"

namespace platform {

namespace {

struct KeyMapConnection {
    Display* dpy = nullptr;
    KeyCode escape = 0;
};

KeyMapConnection& connection() {
    static KeyMapConnection c = [] {
        KeyMapConnection k;
        k.dpy = XOpenDisplay(nullptr);
        if (k.dpy != nullptr) k.escape = XKeysymToKeycode(k.dpy, XK_Escape);
        return k;
    }();
    return c;
}

std::mutex g_mutex;

}  // namespace

bool escape_key_down() {
    std::lock_guard lock(g_mutex);
    KeyMapConnection& c = connection();
    if (c.dpy == nullptr || c.escape == 0) return false;
    char keys[32] = {};
    XQueryKeymap(c.dpy, keys);
    // The map has one bit per keycode: keycode 9 is bit 1 of byte 1.
    return (keys[c.escape / 8] & (1 << (c.escape % 8))) != 0;
}

}  // namespace platform
