#include <GLFW/glfw3.h>

#include "app/recording/window.hpp"

namespace app {

namespace {

// The show states a placement records (as its reader in frame/main_window.cpp applies them).
constexpr uint32_t kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;

}  // namespace

RecordingWindow read_recording_window(GLFWwindow* window, float pixels_per_point) {
    RecordingWindow w;
    w.pixels_per_point = pixels_per_point;
    if (window == nullptr) return w;
    const float d = pixels_per_point > 0.5f ? pixels_per_point : 1.0f;
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    w.inner_min = interaction::PointF{static_cast<float>(x) / d, static_cast<float>(y) / d};
    w.outer_pos = std::array<float, 2>{static_cast<float>(x - left) / d, static_cast<float>(y - top) / d};
    w.inner_size = std::array<float, 2>{static_cast<float>(width) / d, static_cast<float>(height) / d};
    w.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    // The rectangle with its frame, in screen pixels; X11 keeps no separate restored rectangle
    // of a maximised window, so the present one stands for it.
    WindowPlacementSnapshot p;
    p.normal_left = x - left;
    p.normal_top = y - top;
    p.normal_right = x + width + right;
    p.normal_bottom = y + height + bottom;
    p.show_cmd = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE ? kShowMinimized
                 : w.maximized                                              ? kShowMaximized
                                                                            : kShowNormal;
    w.placement = p;
    return w;
}

}  // namespace app
