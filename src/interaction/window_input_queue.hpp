#pragma once
// The keyboard, button and focus events of the main window as the window system delivers them,
// kept in order until a frame takes them. The toolkit's per-frame key state loses a key pressed and
// released within one frame and merges characters typed in one frame; the canvas reads this
// queue instead, so every press reaches it, in order, one character per text event.
//
// The window host fills it from the window system's callbacks (codes, actions and modifier bits
// are the window system's own); the ImGui adapter turns a frame's share into canvas events.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace interaction {

struct WindowInputEvent {
    enum class Kind : uint8_t { Key, Char, MouseButton, Focus };
    Kind kind = Kind::Key;
    int code = 0;     // key code or mouse button
    int action = 0;   // press, release or repeat (keys and buttons); 1 gained, 0 lost (focus)
    int mods = 0;     // modifier bits at the moment of the event
    char32_t ch = 0;  // the typed character (Char)
};

class WindowInputQueue {
public:
    // Action codes of the window system (GLFW_RELEASE, GLFW_PRESS, GLFW_REPEAT).
    static constexpr int kRelease = 0;
    static constexpr int kPress = 1;

    void push(const WindowInputEvent& e);

    // The events of one frame, oldest first. A frame's pointer state is one snapshot, taken
    // after every button event of the frame, and the canvas serves keys before the pointer:
    // keys that came after a button went down or up belong after that click or drop, so they
    // wait for the next frame (which the caller then asks for while events remain).
    [[nodiscard]] std::vector<WindowInputEvent> take_frame();

    // The codes of the keys pressed since the last call, oldest first, also those take_frame
    // still holds back. The toolkit's key state has seen the same presses (a key pressed and
    // released in between shows there as up), so a frame that reads both counts every press
    // once.
    [[nodiscard]] std::vector<int> take_new_key_presses();

    [[nodiscard]] bool empty() const { return events_.empty(); }
    [[nodiscard]] size_t size() const { return events_.size(); }

private:
    std::vector<WindowInputEvent> events_;
    std::vector<int> new_key_presses_;
};

}  // namespace interaction
