#pragma once
// Reads where the main window and its monitor are from the window system, once per frame.

#include "ui/dialog_viewport.hpp"

struct GLFWwindow;
struct GLFWmonitor;

namespace app {

// The monitor that holds most of the window, else the primary one; null without a window or a
// monitor.
[[nodiscard]] GLFWmonitor* window_monitor(GLFWwindow* window);

// The monitor the window overlaps most gives the monitor size; the primary monitor's work area
// is the one dialogs are centred in. `pixels_per_point` is the GUI's scale.
[[nodiscard]] ScreenInfo read_screen_info(GLFWwindow* window, float pixels_per_point, ImVec2 display_size);

}  // namespace app
