#pragma once
// Keeps a modal window above the dialog it belongs to and that dialog above the main window,
// and keeps the dialog from taking input while its modal is up. The window system is reached
// through an interface so the rule can be run against a fake; the GUI backend implements it
// over its own windows.

#include <cstdint>
#include <optional>
#include <vector>

namespace modal {

using WindowId = std::uint64_t;

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct WindowInfo {
    WindowId id = 0;
    std::optional<WindowId> owner;  // none: the window has no owner
    bool visible = false;
    bool enabled = true;
    std::optional<Rect> rect;       // none: the system could not report it
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The top-level windows of the calling thread (the UI thread), hidden ones included, in
    // the order the system lists them.
    [[nodiscard]] virtual std::vector<WindowInfo> list_windows() = 0;
    // Failures of these calls are ignored by the caller; the next frame tries again.
    virtual void set_owner(WindowId window, WindowId owner) = 0;
    virtual void set_enabled(WindowId window, bool enabled) = 0;
};

// Run once per frame on the UI thread while the main window exists.
//
// The visible windows other than the main window are considered, in listed order.
// While a modal is open:
//   - if one of them has an owner other than the main window, the ownership chain is already
//     in place: every window the main window owns is disabled;
//   - otherwise the windows the main window owns, followed by the unowned ones, are ordered by
//     area (64-bit width x height; an unreadable rectangle counts as 0), largest first, equal
//     areas keeping their order. With at least two, the largest is taken for the dialog D and
//     the second for its modal Q: the main window becomes D's owner and D becomes Q's owner
//     (each only when not so already), and D is disabled.
// While no modal is open, every disabled window that the main window owns is enabled again.
// Windows are never moved, shown or hidden.
void sync_modal_owners(WindowSystem& windows, WindowId main_window, bool modal_open);

}  // namespace modal
