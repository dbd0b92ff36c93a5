/*
 * Answers the header's queries from one file-level cache that describes a single window and the
 * monitors. A query with a window goes through cache_for, which lets watch make sure the callbacks
 * are in place and rereads the monitors if their list was marked stale. The callbacks update the
 * window's values or mark that list stale, then pass the event on. overlapped_monitor and
 * geometry_of work on the cached rectangles alone. Asking about a different window drops the cache
 * and starts it again for that one.
 */
#include "app/frame/screen_info.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <vector>

namespace app {

namespace {

// Entries live in Cache::monitors, so a pointer to one holds only until cache_for next rebuilds
// that list.
struct MonitorGeometry {
    GLFWmonitor* monitor = nullptr;
    PixelRect rect;  // position and video mode size
    std::optional<PixelRect> work_area;
};

// What the window system said last, for one window.
struct Cache {
    GLFWwindow* window = nullptr;
    PixelRect rect;  // the window's content area
    bool iconified = false;
    // False makes the next cache_for read the monitors; on_scale and on_monitor clear it, and so
    // does a fresh Cache.
    bool monitors_read = false;
    std::vector<MonitorGeometry> monitors;
    // May have no entry in monitors, because a monitor without a video mode is left out there.
    GLFWmonitor* primary = nullptr;
    // The window's callbacks installed before ours.
    GLFWwindowposfun next_pos = nullptr;
    GLFWwindowsizefun next_size = nullptr;
    GLFWwindowcontentscalefun next_scale = nullptr;
    GLFWwindowiconifyfun next_iconify = nullptr;
};

Cache g_cache;
// The monitor callback is the library's, not a window's: it outlives a window's cache.
GLFWmonitorfun g_next_monitor = nullptr;

void read_window(GLFWwindow* window) {
    glfwGetWindowPos(window, &g_cache.rect.x, &g_cache.rect.y);
    glfwGetWindowSize(window, &g_cache.rect.width, &g_cache.rect.height);
}

// The window check matters because callbacks stay installed on a window watched earlier; its moves
// must not overwrite the rectangle of the one cached now.
void on_pos(GLFWwindow* window, int x, int y) {
    if (window == g_cache.window) {
        g_cache.rect.x = x;
        g_cache.rect.y = y;
    }
    if (g_cache.next_pos) g_cache.next_pos(window, x, y);
}

void on_size(GLFWwindow* window, int width, int height) {
    if (window == g_cache.window) {
        g_cache.rect.width = width;
        g_cache.rect.height = height;
    }
    if (g_cache.next_size) g_cache.next_size(window, width, height);
}

void on_scale(GLFWwindow* window, float sx, float sy) {
    if (window == g_cache.window) {
        // A new scale can come with a new size or monitor, so the window is read again here and
        // the monitors at the next query.
        read_window(window);
        g_cache.monitors_read = false;
    }
    if (g_cache.next_scale) g_cache.next_scale(window, sx, sy);
}

void on_iconify(GLFWwindow* window, int iconified) {
    if (window == g_cache.window) g_cache.iconified = iconified == GLFW_TRUE;
    if (g_cache.next_iconify) g_cache.next_iconify(window, iconified);
}

void on_monitor(GLFWmonitor* monitor, int event) {
    // Only marks the list stale. Queries reach the monitors through cache_for, so the handle of a
    // disconnected monitor is replaced before one of them uses it.
    g_cache.monitors_read = false;
    if (g_next_monitor) g_next_monitor(monitor, event);
}

// Installs the callbacks on a window the cache has not seen (or one whose position callback was
// replaced since) and reads it once. Setting a callback asks nothing of the window system.
void watch(GLFWwindow* window) {
    // Installing the callback doubles as the test: GLFW returns the one that was set, so getting
    // on_pos back means ours is still there and the cache can stay.
    const GLFWwindowposfun before = glfwSetWindowPosCallback(window, on_pos);
    if (before == on_pos && g_cache.window == window) return;
    g_cache = Cache{};
    g_cache.window = window;
    // Our own function must not become the next one, or it would call itself without end.
    if (before != on_pos) g_cache.next_pos = before;
    if (auto f = glfwSetWindowSizeCallback(window, on_size); f != on_size) g_cache.next_size = f;
    if (auto f = glfwSetWindowContentScaleCallback(window, on_scale); f != on_scale) g_cache.next_scale = f;
    if (auto f = glfwSetWindowIconifyCallback(window, on_iconify); f != on_iconify) g_cache.next_iconify = f;
    if (auto f = glfwSetMonitorCallback(on_monitor); f != on_monitor) g_next_monitor = f;
    // The callbacks report only later changes, so the starting values have to be asked for once.
    read_window(window);
    g_cache.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
}

const Cache& cache_for(GLFWwindow* window) {
    watch(window);
    if (!g_cache.monitors_read) {
        g_cache.monitors.clear();
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count; ++i) {
            const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
            if (mode == nullptr) continue;
            MonitorGeometry m{monitors[i], {0, 0, mode->width, mode->height}, std::nullopt};
            glfwGetMonitorPos(monitors[i], &m.rect.x, &m.rect.y);
            PixelRect wa;
            glfwGetMonitorWorkarea(monitors[i], &wa.x, &wa.y, &wa.width, &wa.height);
            // A failed query gives zeros, so only an area with two positive sides is kept.
            if (wa.width > 0 && wa.height > 0) m.work_area = wa;
            g_cache.monitors.push_back(m);
        }
        g_cache.primary = glfwGetPrimaryMonitor();
        g_cache.monitors_read = true;
    }
    return g_cache;
}

// Null when the monitor is null or was left out of the list.
const MonitorGeometry* geometry_of(const Cache& c, GLFWmonitor* monitor) {
    const auto it = std::ranges::find(c.monitors, monitor, &MonitorGeometry::monitor);
    return it != c.monitors.end() ? &*it : nullptr;
}

// The monitor the window overlaps most, else the primary one.
const MonitorGeometry* overlapped_monitor(const Cache& c) {
    const PixelRect& w = c.rect;
    const MonitorGeometry* best = nullptr;
    // Starting at 0 with a strict comparison, a window outside all monitors picks none of them,
    // and on a tie the earlier entry stays.
    long best_area = 0;
    for (const MonitorGeometry& m : c.monitors) {
        // A window at x 1800, 400 wide, shares min(2200, 1920) - max(1800, 0) = 120 columns with a
        // 1920 wide monitor at 0, and 280 with an equal one at 1920. The outer max keeps two
        // negative sides from multiplying into a positive area.
        const long width = std::max(0, std::min(w.x + w.width, m.rect.x + m.rect.width) - std::max(w.x, m.rect.x));
        const long height = std::max(0, std::min(w.y + w.height, m.rect.y + m.rect.height) - std::max(w.y, m.rect.y));
        if (width * height > best_area) {
            best_area = width * height;
            best = &m;
        }
    }
    return best != nullptr ? best : geometry_of(c, c.primary);
}

}  // namespace

GLFWmonitor* window_monitor(GLFWwindow* window) {
    if (window == nullptr) return nullptr;
    const Cache& c = cache_for(window);
    const MonitorGeometry* m = overlapped_monitor(c);
    // When no geometry could be read, the primary handle still serves, though window_monitor_area
    // has nothing to return then.
    return m != nullptr ? m->monitor : c.primary;
}

std::optional<MonitorArea> window_monitor_area(GLFWwindow* window) {
    if (window == nullptr) return std::nullopt;
    const MonitorGeometry* m = overlapped_monitor(cache_for(window));
    if (m == nullptr) return std::nullopt;
    return MonitorArea{m->rect.width, m->rect.height, m->work_area};
}

bool window_iconified(GLFWwindow* window) { return window != nullptr && cache_for(window).iconified; }

ScreenInfo read_screen_info(GLFWwindow* window, float pixels_per_point, ImVec2 display_size) {
    ScreenInfo s;
    s.pixels_per_point = pixels_per_point;
    s.display_size = display_size;
    if (window == nullptr) return s;
    const Cache& c = cache_for(window);
    // A scale of 0.5 or less counts as 1, which also rules out dividing by zero. At scale 2 a
    // window at x 300 gets the origin 150.
    const float d = pixels_per_point > 0.5f ? pixels_per_point : 1.0f;
    s.window_origin = {static_cast<float>(c.rect.x) / d, static_cast<float>(c.rect.y) / d};
    if (const MonitorGeometry* m = overlapped_monitor(c)) {
        s.monitor_size = ImVec2{static_cast<float>(m->rect.width) / d, static_cast<float>(m->rect.height) / d};
    }
    if (const MonitorGeometry* primary = geometry_of(c, c.primary)) s.work_area_pixels = primary->work_area;
    return s;
}

}  // namespace app
