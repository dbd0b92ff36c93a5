/*
 * Counts the live traps under a mutex so that the first one swaps in the process-wide Xlib
 * handler, with the stored error code shared by them all.
 */
#include "screen-recorder/src/linux/x11_error_trap.hpp"

#include <atomic>
#include <mutex>

namespace screen_recorder::x11 {
namespace {

std::mutex g_mutex;
int g_holders = 0;
XErrorHandler g_previous = nullptr;
std::atomic<int> g_last_error{0};

int record_error(Display*, XErrorEvent* ev) {
    g_last_error.store(ev->error_code, std::memory_order_relaxed);
    return 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap() {
    std::lock_guard lock(g_mutex);
    // A later trap must not save here, or g_previous would become record_error itself.
    if (g_holders++ == 0) g_previous = XSetErrorHandler(record_error);
}

X11ErrorTrap::~X11ErrorTrap() {
    std::lock_guard lock(g_mutex);
    if (--g_holders == 0) XSetErrorHandler(g_previous);
}

int X11ErrorTrap::sync_and_take(Display* dpy) {
    XSync(dpy, False);
    return g_last_error.exchange(0, std::memory_order_relaxed);
}

}  // namespace screen_recorder::x11
