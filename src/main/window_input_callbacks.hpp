#pragma once
// Fills the main window's own input queue from the window system's key, character,
// mouse-button and focus callbacks, and notes whether any input or change of the window (pointer,
// wheel, focus, size, exposure …) arrived since the frame loop last asked. Each event first
// goes to the callback installed before (the GUI backend's), so the toolkit sees the input
// exactly as without these callbacks.

struct GLFWwindow;

namespace interaction {
class WindowInputQueue;
}

namespace qrv_main {

// Installs the callbacks on `window` (one window per process); `queue` must outlive them.
void install_window_input_callbacks(GLFWwindow* window, interaction::WindowInputQueue& queue);
// Gives the window back the callbacks it had before.
void remove_window_input_callbacks(GLFWwindow* window);
// Whether input or a window event arrived since the last call (events are handed out by
// GLFW's polls on the UI thread, which is the only caller).
[[nodiscard]] bool take_window_activity();

}  // namespace qrv_main
