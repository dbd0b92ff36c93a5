// The windows of one X connection, told apart by the connection's resource-id range (base
// and mask from the connection set-up, through Xlib's XCB connection).

#include "platform/thread_windows.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <optional>
#include <set>

#include "platform/linux/x11_error_trap.hpp"

namespace platform {
namespace {

// How deep below a foreign window (a window manager's frame) a client window is looked for.
constexpr int kFrameDepth = 2;

// Lists this connection's windows by walking down from the root, and keeps the enabled flag on the
// client side. The display is borrowed: nothing here closes it.
class X11ThreadWindows final : public modal::WindowSystem {
public:
    explicit X11ThreadWindows(Display* dpy) : dpy_(dpy) {
        const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(dpy));
        base_ = setup->resource_id_base;
        mask_ = setup->resource_id_mask;
    }

    std::vector<modal::WindowInfo> list_windows() override {
        std::vector<modal::WindowInfo> out;
        // Windows can vanish between the tree query and the calls on them; the trap has to cover
        // the whole walk.
        x11::X11ErrorTrap trap(dpy_);
        collect(DefaultRootWindow(dpy_), 0, out);
        (void)trap.sync_and_take();  // a window destroyed meanwhile is simply missing
        return out;
    }

    void set_owner(modal::WindowId window, modal::WindowId owner) override {
        x11::X11ErrorTrap trap(dpy_);
        XSetTransientForHint(dpy_, static_cast<Window>(window), static_cast<Window>(owner));
        (void)trap.sync_and_take();
    }

    // Sends nothing to the server: the flag lives in disabled_ and comes back through describe().
    void set_enabled(modal::WindowId window, bool enabled) override {
        if (enabled) disabled_.erase(window);
        else disabled_.insert(window);
    }

private:
    // The server gives each client its own id range. With base 0x4400000 and mask 0x1fffff,
    // 0x4400007 masks to the base and is ours, while 0x4600007 masks to 0x4600000 and is not.
    bool ours(Window w) const { return (w & ~mask_) == base_; }

    void collect(Window parent, int foreign_depth, std::vector<modal::WindowInfo>& out) {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy_, parent, &root, &up, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            const Window w = children[i];
            // A window of ours is not searched further, so its own child windows are not listed.
            if (ours(w)) {
                if (auto info = describe(w)) out.push_back(*info);
            } else if (foreign_depth < kFrameDepth) {
                // Root children are examined at depth 0, so a client is found beneath at most two
                // nested foreign windows; a foreign window met at depth 2 is not opened.
                collect(w, foreign_depth + 1, out);
            }
        }
        if (children) XFree(children);
    }

    std::optional<modal::WindowInfo> describe(Window w) {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(dpy_, w, &attrs)) return std::nullopt;
        if (attrs.c_class == InputOnly) return std::nullopt;
        modal::WindowInfo info;
        info.id = w;
        // IsViewable also requires mapped ancestors, so a window inside an unmapped frame counts
        // as not visible.
        info.visible = attrs.map_state == IsViewable;
        info.enabled = !disabled_.contains(w);
        Window owner = 0;
        if (XGetTransientForHint(dpy_, w, &owner) && owner != 0) info.owner = owner;
        int x = 0, y = 0;
        Window child = 0;
        // The position in attrs is relative to the parent, which may be a frame, so the origin is
        // translated to root coordinates.
        if (XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child)) {
            info.rect = modal::Rect{x, y, static_cast<uint32_t>(attrs.width), static_cast<uint32_t>(attrs.height)};
        }
        return info;
    }

    Display* dpy_;
    XID base_ = 0;
    XID mask_ = 0;
    std::set<modal::WindowId> disabled_;
};

}  // namespace

std::unique_ptr<modal::WindowSystem> x11_thread_windows(void* display) {
    if (!display) return nullptr;
    return std::make_unique<X11ThreadWindows>(static_cast<Display*>(display));
}

}  // namespace platform
