#pragma once
// The main window as the window system knows it, through GLFW's native handles: kept apart from
// the window host so that no window system header reaches it.

#include <memory>

#include "platform/window_presence.hpp"

struct GLFWwindow;

namespace qrv_main {

// Watches whether `window` still exists on its X server (platform/window_presence.hpp). Null
// when GLFW runs on no X11 connection.
[[nodiscard]] std::unique_ptr<platform::WindowPresence> watch_native_window(GLFWwindow* window);

}  // namespace qrv_main
