#include "x11_keyboard.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace test_support {

static_assert(kControlMask == ControlMask);

void type_key(GLFWwindow* window, unsigned long keysym, unsigned int state) {
    Display* dpy = glfwGetX11Display();
    const Window win = glfwGetX11Window(window);
    XKeyEvent e{};
    e.display = dpy;
    e.window = win;
    e.root = DefaultRootWindow(dpy);
    e.subwindow = None;
    e.time = CurrentTime;
    e.same_screen = True;
    e.state = state;
    e.keycode = XKeysymToKeycode(dpy, keysym);
    e.type = KeyPress;
    XSendEvent(dpy, win, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(dpy, win, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(dpy);
}

}  // namespace test_support
