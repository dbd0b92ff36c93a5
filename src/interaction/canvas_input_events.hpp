#pragma once
// One frame of user input as the canvas sees it: the pointer and its primary button, the wheel,
// key presses with their modifiers, typed text, the copy, cut and paste events, and the frame's
// time. A thin adapter fills it from the GUI toolkit (imgui_input_adapter.hpp); tests fill it
// directly, so every canvas stage runs without a window or a GUI context.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interaction/geometry.hpp"

namespace interaction {

// The keys the canvas reacts to.
enum class Key : uint8_t {
    Escape,
    Enter,
    Backspace,
    Delete,
    Home,
    End,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    F1,
    Space,
    A,
    B,
    I,
    O,
    U,
    V,
    X,
    Y,
    Z,
};

struct Modifiers {
    bool ctrl = false;  // the command modifier
    bool shift = false;
    bool alt = false;

    bool operator==(const Modifiers&) const = default;
};

// One event of the keyboard or of the toolkit's clipboard gestures, with the modifiers held at
// that moment. A frame may hold many; they are served one by one in the order the user made
// them, so keys typed faster than the frame rate are neither lost nor merged.
struct InputEvent {
    enum class Kind : uint8_t {
        Key,    // a press of `key` (a key held down repeats)
        Text,   // one typed character, UTF-8, in `text`
        Copy,   // the toolkit's copy gesture
        Cut,    // the toolkit's cut gesture
        Paste,  // the toolkit's paste gesture, carrying the clipboard's text in `text`
    };
    Kind kind = Kind::Key;
    Key key = Key::Escape;
    Modifiers mods;
    std::string text;

    [[nodiscard]] static InputEvent press(Key k, Modifiers m = {}) { return {Kind::Key, k, m, {}}; }
    [[nodiscard]] static InputEvent typed(std::string ch, Modifiers m = {}) {
        return {Kind::Text, Key::Escape, m, std::move(ch)};
    }
    [[nodiscard]] static InputEvent copy() { return {Kind::Copy, Key::Escape, {.ctrl = true}, {}}; }
    [[nodiscard]] static InputEvent cut() { return {Kind::Cut, Key::Escape, {.ctrl = true}, {}}; }
    [[nodiscard]] static InputEvent paste(std::string clip) {
        return {Kind::Paste, Key::Escape, {.ctrl = true}, std::move(clip)};
    }

    // A press of `key` with Ctrl in the given state and, when `shift` is given, Shift too.
    [[nodiscard]] bool is_press(Key k, bool ctrl, std::optional<bool> shift = std::nullopt) const {
        return kind == Kind::Key && key == k && mods.ctrl == ctrl && (!shift || mods.shift == *shift);
    }
    // A press of `key` whatever the modifiers.
    [[nodiscard]] bool is_press(Key k) const { return kind == Kind::Key && key == k; }
};

struct CanvasInput {
    double time = 0.0;        // input time in seconds, increasing from frame to frame
    float delta_time = 0.0f;  // seconds since the previous frame

    // Pointer position in screen points; none while the pointer is outside the window.
    std::optional<PointF> pointer;
    // Another window (a dialog, a toolbar) lies over the canvas under the pointer.
    bool pointer_over_other_window = false;
    // The pointer is over the floating layer that keeps the wheel for itself.
    bool pointer_over_floating_layer = false;
    bool primary_down = false;      // the primary button is held at the end of the frame
    bool primary_pressed = false;   // it went down during the frame
    bool primary_released = false;  // it went up during the frame
    float wheel_y = 0.0f;           // vertical scroll; positive is scrolling up

    Modifiers modifiers;  // held at the end of the frame
    // The frame's keys, typed characters and clipboard gestures, in order. The toolkit reports
    // Ctrl+C and Ctrl+X (with or without Shift) as copy and cut; Ctrl+V as a paste carrying the
    // system clipboard's text when that text is not empty, else as a key press. One gesture
    // arrives in one form only.
    std::vector<InputEvent> events;

    // A text field of the interface (a field of an edit toolbar, say) has the keyboard: its
    // keys are not the canvas's.
    bool widget_has_keyboard_focus = false;
    // Size of the window's content area in points (for the cursor rule at the window's border).
    PointF window_size;
};

}  // namespace interaction
