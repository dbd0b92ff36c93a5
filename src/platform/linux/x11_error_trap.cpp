#include "platform/linux/x11_error_trap.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::x11 {
namespace {

// The traps and watches that live now. The mutex is never held while Xlib is called with a
// display: an error delivered during that call would come back to it. Never destroyed, so that
// a worker's trap still finds it while the process exits.
struct Registry {
    std::mutex mutex;
    std::vector<X11ErrorTrap*> traps;
    std::vector<const X11ErrorWatch*> watches;
    // The handler that was installed before ours (Xlib's default, which ends the process, or
    // another one's).
    XErrorHandler outside = nullptr;
};

Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

int route(Display* dpy, XErrorEvent* ev) {
    Registry& r = registry();
    XErrorHandler outside = nullptr;
    {
        std::lock_guard lock(r.mutex);
        // Of the traps on this display that cover the failed request, the most recent one: a
        // trap made inside another's scope takes what it sent itself.
        X11ErrorTrap* trap = nullptr;
        for (X11ErrorTrap* t : r.traps) {
            if (t->display() != dpy || ev->serial < t->first_serial()) continue;
            if (trap == nullptr || t->first_serial() >= trap->first_serial()) trap = t;
        }
        if (trap != nullptr) {
            trap->record(ev->error_code);
            return 0;
        }
        for (const X11ErrorWatch* w : r.watches) {
            if (w->display() == dpy) {
                w->notify(*ev);
                return 0;
            }
        }
        outside = r.outside;
    }
    return outside != nullptr && outside != &route ? outside(dpy, ev) : 0;
}

// With the registry's mutex held, before a trap or watch is added: ours becomes the process's
// handler. The handler outside is the one found when the registry comes into use. One found in
// place of ours later was set for a moment by someone else (GLFW sets its own around some of its
// calls on the main thread): forwarding to it would hand it, for the rest of the run, errors
// that nobody expects any more.
void install_locked(Registry& r) {
    const bool coming_into_use = r.traps.empty() && r.watches.empty();
    const XErrorHandler previous = XSetErrorHandler(&route);
    if (coming_into_use && previous != &route) r.outside = previous;
}

// With the registry's mutex held, after a trap or watch was removed: the last one puts the
// previous handler back, unless someone replaced ours meanwhile, whose handler then stays.
void release_locked(Registry& r) {
    if (!r.traps.empty() || !r.watches.empty()) return;
    const XErrorHandler current = XSetErrorHandler(r.outside);
    if (current != &route) XSetErrorHandler(current);
    r.outside = nullptr;
}

template <class T>
void erase_one(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* dpy) : dpy_(dpy), first_serial_(dpy != nullptr ? XNextRequest(dpy) : 0) {
    if (dpy_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    install_locked(r);
    r.traps.push_back(this);
}

X11ErrorTrap::~X11ErrorTrap() {
    if (dpy_ == nullptr) return;
    // Requests sent since the last answer may still fail: their errors belong to this trap.
    if (XNextRequest(dpy_) - 1 > XLastKnownRequestProcessed(dpy_)) XSync(dpy_, False);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    erase_one(r.traps, this);
    release_locked(r);
}

int X11ErrorTrap::sync_and_take() {
    if (dpy_ == nullptr) return 0;
    XSync(dpy_, False);
    return last_error_.exchange(0, std::memory_order_relaxed);
}

X11ErrorWatch::X11ErrorWatch(Display* dpy, std::function<void(const XErrorEvent&)> on_error)
    : dpy_(dpy), on_error_(std::move(on_error)) {
    if (dpy_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    install_locked(r);
    r.watches.push_back(this);
}

X11ErrorWatch::~X11ErrorWatch() {
    if (dpy_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    erase_one(r.watches, static_cast<const X11ErrorWatch*>(this));
    release_locked(r);
}

}  // namespace platform::x11
