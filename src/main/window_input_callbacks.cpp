#include "main/window_input_callbacks.hpp"

#include <GLFW/glfw3.h>

#include "interaction/window_input_queue.hpp"

namespace qrv_main {

namespace {

using interaction::WindowInputEvent;

// The window whose events are queued and the callbacks it had before; GLFW callbacks carry no
// context of their own.
struct Chain {
    GLFWwindow* window = nullptr;
    interaction::WindowInputQueue* queue = nullptr;
    GLFWkeyfun key = nullptr;
    GLFWcharfun character = nullptr;
    GLFWmousebuttonfun button = nullptr;
};
Chain g_chain;

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (g_chain.key != nullptr) g_chain.key(w, key, scancode, action, mods);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.queue->push({WindowInputEvent::Kind::Key, key, action, mods, 0});
    }
}

void on_char(GLFWwindow* w, unsigned int ch) {
    if (g_chain.character != nullptr) g_chain.character(w, ch);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.queue->push({WindowInputEvent::Kind::Char, 0, 0, 0, static_cast<char32_t>(ch)});
    }
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
    if (g_chain.button != nullptr) g_chain.button(w, button, action, mods);
    if (w == g_chain.window && g_chain.queue != nullptr) {
        g_chain.queue->push({WindowInputEvent::Kind::MouseButton, button, action, mods, 0});
    }
}

}  // namespace

void install_window_input_callbacks(GLFWwindow* window, interaction::WindowInputQueue& queue) {
    g_chain.window = window;
    g_chain.queue = &queue;
    g_chain.key = glfwSetKeyCallback(window, &on_key);
    g_chain.character = glfwSetCharCallback(window, &on_char);
    g_chain.button = glfwSetMouseButtonCallback(window, &on_button);
}

void remove_window_input_callbacks(GLFWwindow* window) {
    if (window == nullptr || window != g_chain.window) return;
    glfwSetKeyCallback(window, g_chain.key);
    glfwSetCharCallback(window, g_chain.character);
    glfwSetMouseButtonCallback(window, g_chain.button);
    g_chain = {};
}

}  // namespace qrv_main
