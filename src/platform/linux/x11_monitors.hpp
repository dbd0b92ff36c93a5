#pragma once
// The monitors of an X screen as XRandR 1.5 lists them, in desktop (root window) pixels.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::x11 {

struct RandrMonitor {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool primary = false;
};

// The active monitors in the server's order, entries of zero size left out. None when the
// server has no RandR 1.5 or the query fails.
[[nodiscard]] std::optional<std::vector<RandrMonitor>> randr_monitors(Display* dpy);

}  // namespace platform::x11
