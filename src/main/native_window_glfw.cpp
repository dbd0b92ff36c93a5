/*
 * Passes GLFW's X11 display and the window's X11 handle to platform::watch_window, or returns null
 * when display or window is null.
 */
#include "main/native_window.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace qrv_main {

std::unique_ptr<platform::WindowPresence> watch_native_window(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    if (display == nullptr || window == nullptr) return nullptr;
    return platform::watch_window(display, glfwGetX11Window(window));
}

}  // namespace qrv_main
