/*
 * Puts its own function in front of each GLFW callback it hooks on one window, and keeps the
 * replaced ones in g_chain to call first and to put back at removal. Key, character, button and
 * focus events are also pushed to the caller's queue, while the other events only raise the
 * activity flag. take_window_activity reads and lowers that flag. g_chain has no lock, so
 * installing, polling, asking and removing belong on one thread.
 */
#include "main/window_input_callbacks.hpp"

#include <GLFW/glfw3.h>

#include <utility>

#include "interaction/window_input_queue.hpp"

namespace qrv_main {

namespace {

using interaction::WindowInputEvent;

// The window whose events are queued and the callbacks it had before; GLFW callbacks carry no
// context of their own.
struct Chain {
    GLFWwindow* window = nullptr;
    interaction::WindowInputQueue* queue = nullptr;
    bool activity = false;
    GLFWkeyfun key = nullptr;
    GLFWcharfun character = nullptr;
    GLFWmousebuttonfun button = nullptr;
    GLFWcursorposfun cursor_pos = nullptr;
    GLFWcursorenterfun cursor_enter = nullptr;
    GLFWscrollfun scroll = nullptr;
    GLFWdropfun drop = nullptr;
    GLFWwindowfocusfun focus = nullptr;
    GLFWwindowposfun pos = nullptr;
    GLFWwindowsizefun size = nullptr;
    GLFWframebuffersizefun framebuffer_size = nullptr;
    GLFWwindowcontentscalefun content_scale = nullptr;
    GLFWwindowrefreshfun refresh = nullptr;
    GLFWwindowiconifyfun iconify = nullptr;
    GLFWwindowmaximizefun maximize = nullptr;
};
Chain g_chain;

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (g_chain.key != nullptr) g_chain.key(w, key, scancode, action, mods);
    // The chain takes note only of its own window. After removal both pointers are null, so
    // nothing matches and nothing is pushed.
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.activity = true;
        // Pressing Ctrl+A pushes {Key, 65, 1, 2, 0}: GLFW's key code, action and modifier bits,
        // with no character. Releases and repeats are queued too, told apart by the action.
        g_chain.queue->push({WindowInputEvent::Kind::Key, key, action, mods, 0});
    }
}

void on_char(GLFWwindow* w, unsigned int ch) {
    if (g_chain.character != nullptr) g_chain.character(w, ch);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.activity = true;
        // The code point travels in the last field with the three integers zero: é arrives as 233.
        g_chain.queue->push({WindowInputEvent::Kind::Char, 0, 0, 0, static_cast<char32_t>(ch)});
    }
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
    if (g_chain.button != nullptr) g_chain.button(w, button, action, mods);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.activity = true;
        g_chain.queue->push({WindowInputEvent::Kind::MouseButton, button, action, mods, 0});
    }
}

void on_focus(GLFWwindow* w, int focused) {
    if (g_chain.focus != nullptr) g_chain.focus(w, focused);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.activity = true;
        // The new state takes the action's place: 1 when focus was gained, 0 when it was lost.
        g_chain.queue->push({WindowInputEvent::Kind::Focus, 0, focused == GLFW_TRUE ? 1 : 0, 0, 0});
    }
}

// The callbacks that only note the event: each passes it on to the one installed before.
template <auto Member, class... Args>
void noted(GLFWwindow* w, Args... args) {
    // Member is a template argument, so each instantiation is a plain function that knows its slot
    // in g_chain, which GLFW can take where a capturing lambda would not convert.
    if (const auto previous = g_chain.*Member; previous != nullptr) previous(w, args...);
    if (w == g_chain.window) g_chain.activity = true;
}

}  // namespace

// Each setter returns the callback it replaces, or null, and that goes into the chain. Installing
// twice without a removal between would save on_key as its own predecessor, and the next key would
// recurse without end.
void install_window_input_callbacks(GLFWwindow* window, interaction::WindowInputQueue& queue) {
    g_chain.window = window;
    g_chain.queue = &queue;
    g_chain.activity = false;
    g_chain.key = glfwSetKeyCallback(window, &on_key);
    g_chain.character = glfwSetCharCallback(window, &on_char);
    g_chain.button = glfwSetMouseButtonCallback(window, &on_button);
    g_chain.cursor_pos = glfwSetCursorPosCallback(window, &noted<&Chain::cursor_pos, double, double>);
    g_chain.cursor_enter = glfwSetCursorEnterCallback(window, &noted<&Chain::cursor_enter, int>);
    g_chain.scroll = glfwSetScrollCallback(window, &noted<&Chain::scroll, double, double>);
    g_chain.drop = glfwSetDropCallback(window, &noted<&Chain::drop, int, const char**>);
    g_chain.focus = glfwSetWindowFocusCallback(window, &on_focus);
    g_chain.pos = glfwSetWindowPosCallback(window, &noted<&Chain::pos, int, int>);
    g_chain.size = glfwSetWindowSizeCallback(window, &noted<&Chain::size, int, int>);
    g_chain.framebuffer_size =
        glfwSetFramebufferSizeCallback(window, &noted<&Chain::framebuffer_size, int, int>);
    g_chain.content_scale =
        glfwSetWindowContentScaleCallback(window, &noted<&Chain::content_scale, float, float>);
    g_chain.refresh = glfwSetWindowRefreshCallback(window, &noted<&Chain::refresh>);
    g_chain.iconify = glfwSetWindowIconifyCallback(window, &noted<&Chain::iconify, int>);
    g_chain.maximize = glfwSetWindowMaximizeCallback(window, &noted<&Chain::maximize, int>);
}

void remove_window_input_callbacks(GLFWwindow* window) {
    // Null needs its own test: with nothing installed g_chain.window is null too and would match.
    // A second removal stops here as well.
    if (window == nullptr || window != g_chain.window) return;
    // The window must still exist here. Whatever was installed on top after these callbacks is
    // dropped too, so later hooks have to be taken off first.
    glfwSetKeyCallback(window, g_chain.key);
    glfwSetCharCallback(window, g_chain.character);
    glfwSetMouseButtonCallback(window, g_chain.button);
    glfwSetCursorPosCallback(window, g_chain.cursor_pos);
    glfwSetCursorEnterCallback(window, g_chain.cursor_enter);
    glfwSetScrollCallback(window, g_chain.scroll);
    glfwSetDropCallback(window, g_chain.drop);
    glfwSetWindowFocusCallback(window, g_chain.focus);
    glfwSetWindowPosCallback(window, g_chain.pos);
    glfwSetWindowSizeCallback(window, g_chain.size);
    glfwSetFramebufferSizeCallback(window, g_chain.framebuffer_size);
    glfwSetWindowContentScaleCallback(window, g_chain.content_scale);
    glfwSetWindowRefreshCallback(window, g_chain.refresh);
    glfwSetWindowIconifyCallback(window, g_chain.iconify);
    glfwSetWindowMaximizeCallback(window, g_chain.maximize);
    // Forgets the queue pointer, so the queue may be destroyed from here on, and clears activity
    // not yet asked for.
    g_chain = {};
}

// Any number of events since the last call gives a single true, and the next call gives false
// until another event arrives.
bool take_window_activity() { return std::exchange(g_chain.activity, false); }

}  // namespace qrv_main
