#pragma once
// Fills the main window's own input queue from the window system's key, character and
// mouse-button callbacks. Each event first goes to the callback installed before (the GUI
// backend's), so the toolkit sees the input exactly as without the queue.

struct GLFWwindow;

namespace interaction {
class WindowInputQueue;
}

namespace qrv_main {

// Installs the callbacks on `window` (one window per process); `queue` must outlive them.
void install_window_input_callbacks(GLFWwindow* window, interaction::WindowInputQueue& queue);
// Gives the window back the callbacks it had before.
void remove_window_input_callbacks(GLFWwindow* window);

}  // namespace qrv_main
