#pragma once
// Typing on the X server's keyboard into one of our windows, and the pointer over them, for
// tests on a private X server.

struct GLFWwindow;

namespace test_support {

// The X modifier mask of the Control key (ControlMask), for tests that keep X11's macros out.
inline constexpr unsigned int kControlMask = 1u << 2;

// A key pressed and released while the window has the keyboard: the X server delivers both
// events to the window, and GLFW's next poll hands them to its key and character callbacks, so
// the character reaches the GUI between two frames, as one from a real keyboard does. `keysym`
// is an X key symbol (XK_1 …); `state` the modifier mask held (ControlMask …).
void type_key(GLFWwindow* window, unsigned long keysym, unsigned int state = 0);

// The X server's pointer moved to (`x`, `y`) of the window's content: the window gets the
// motion, and the GUI reads the pointer there from its next frame on.
void move_pointer(GLFWwindow* window, int x, int y);

// A press and a release of the primary button where the pointer is, both delivered to the
// window at once, as a quick click arrives; GLFW's next poll hands both to the GUI.
void click_primary(GLFWwindow* window);

}  // namespace test_support
