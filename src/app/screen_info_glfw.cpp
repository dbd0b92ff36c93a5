/*
 * Asks GLFW for the window and monitor rectangles and turns them into the screen facts the GUI
 * works with. The monitor size is taken from the monitor the window overlaps most and is given in
 * points, while the work area is taken from the primary monitor and stays in pixels. What cannot
 * be read keeps its default.
 */
#include "app/screen_info.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace app {

GLFWmonitor* window_monitor(GLFWwindow* window) {
    if (window == nullptr) return nullptr;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* best = nullptr;
    long best_area = 0;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode == nullptr) continue;
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        // Each extent is clamped at 0, since two negative ones would multiply to a positive area.
        // A window at x 1800, 400 wide, covers 120 of a monitor spanning 0 to 1920.
        const long w = std::max(0, std::min(wx + ww, mx + mode->width) - std::max(wx, mx));
        const long h = std::max(0, std::min(wy + wh, my + mode->height) - std::max(wy, my));
        if (w * h > best_area) {
            best_area = w * h;
            best = monitors[i];
        }
    }
    return best != nullptr ? best : glfwGetPrimaryMonitor();
}

ScreenInfo read_screen_info(GLFWwindow* window, float pixels_per_point, ImVec2 display_size) {
    ScreenInfo s;
    s.pixels_per_point = pixels_per_point;
    s.display_size = display_size;
    if (window == nullptr) return s;
    // A scale of 0.5 or less, zero included, divides by 1 instead.
    const float d = pixels_per_point > 0.5f ? pixels_per_point : 1.0f;
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    s.window_origin = {static_cast<float>(x) / d, static_cast<float>(y) / d};
    if (GLFWmonitor* m = window_monitor(window)) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(m)) {
            s.monitor_size = ImVec2{static_cast<float>(mode->width) / d, static_cast<float>(mode->height) / d};
        }
    }
    if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
        PixelRect wa;
        glfwGetMonitorWorkarea(primary, &wa.x, &wa.y, &wa.width, &wa.height);
        if (wa.width > 0 && wa.height > 0) s.work_area_pixels = wa;
    }
    return s;
}

}  // namespace app
