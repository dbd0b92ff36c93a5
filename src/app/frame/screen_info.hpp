#pragma once
// Where the main window and its monitor are, for every frame, from a cache of the window
// system's answers: asking X for the window's place, the monitors' modes and work areas each
// frame costs several synchronous round trips. The cache is filled when it first sees a window
// and kept current by GLFW's callbacks: the window's position, size, content scale and
// minimised state, and monitors connected or disconnected (which read the monitors anew).
// Callbacks that were installed before are still called. UI thread only.

#include <optional>

#include "ui/widgets/dialog_viewport.hpp"

struct GLFWwindow;
struct GLFWmonitor;

namespace app {

// The monitor that holds most of the window, else the primary one; null without a window or a
// monitor.
[[nodiscard]] GLFWmonitor* window_monitor(GLFWwindow* window);

// The monitor of window_monitor: its video mode's size and its work area, in pixels.
struct MonitorArea {
    int width = 0;
    int height = 0;
    std::optional<PixelRect> work_area;  // none when the query failed
};
[[nodiscard]] std::optional<MonitorArea> window_monitor_area(GLFWwindow* window);

// Whether the window is minimised.
[[nodiscard]] bool window_iconified(GLFWwindow* window);

// The monitor the window overlaps most gives the monitor size; the primary monitor's work area
// is the one dialogs are centred in. `pixels_per_point` is the GUI's scale.
[[nodiscard]] ScreenInfo read_screen_info(GLFWwindow* window, float pixels_per_point, ImVec2 display_size);

}  // namespace app
