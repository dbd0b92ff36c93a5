/*
 * Copies the X server's monitor list, read through XRandR, into plain values that the caller owns.
 */
#include "platform/linux/x11_monitors.hpp"

#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

std::optional<std::vector<RandrMonitor>> randr_monitors(Display* dpy) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor)) {
        return std::nullopt;
    }
    // Checked before XRRGetMonitors, a request that RandR 1.5 introduced: 1.4 stops here, 1.5 and
    // 2.0 pass.
    if (major < 1 || (major == 1 && minor < 5)) return std::nullopt;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    if (!monitors) return std::nullopt;
    std::vector<RandrMonitor> out;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        // An empty vector can still come back and differs from nullopt: the query worked but left
        // nothing usable.
        if (m.width <= 0 || m.height <= 0) continue;
        out.push_back(RandrMonitor{m.x, m.y, static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                                   m.primary != 0});
    }
    XRRFreeMonitors(monitors);
    return out;
}

}  // namespace platform::x11
