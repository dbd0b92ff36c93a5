/*
 * Feeds keyboard and pointer input to a GLFW window through the X connection GLFW itself uses.
 * Keys and clicks are built as events and sent straight to the window, while pointer motion moves
 * the server's real pointer, whose position a click then reads back. Each function ends with a
 * flush, because Xlib may otherwise hold the requests in its output buffer.
 */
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
    // The event carries a key code and modifiers, not the symbol, so a symbol on a shifted level
    // also needs its modifier in `state`.
    e.keycode = XKeysymToKeycode(dpy, keysym);
    e.type = KeyPress;
    XSendEvent(dpy, win, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(dpy, win, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(dpy);
}

void move_pointer(GLFWwindow* window, int x, int y) {
    Display* dpy = glfwGetX11Display();
    XWarpPointer(dpy, None, glfwGetX11Window(window), 0, 0, 0, 0, x, y);
    XFlush(dpy);
}

void click_primary(GLFWwindow* window) {
    Display* dpy = glfwGetX11Display();
    const Window win = glfwGetX11Window(window);
    Window root = None, child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, win, &root, &child, &root_x, &root_y, &x, &y, &mask);
    XButtonEvent e{};
    e.display = dpy;
    e.window = win;
    e.root = root;
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = x;
    e.y = y;
    e.x_root = root_x;
    e.y_root = root_y;
    e.same_screen = True;
    e.button = Button1;
    e.type = ButtonPress;
    XSendEvent(dpy, win, True, ButtonPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = ButtonRelease;
    // An X button event's state describes the moment before it, so the press has no button set and
    // the release has button 1.
    e.state = Button1Mask;
    XSendEvent(dpy, win, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(dpy);
}

}  // namespace test_support
