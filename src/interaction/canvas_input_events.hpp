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
    A,
    B,
    I,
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

// One press event of a key (a key held down repeats), with the modifiers held at that moment.
struct KeyPress {
    Key key = Key::Escape;
    Modifiers mods;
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
    std::vector<KeyPress> key_presses;
    std::vector<std::string> text;  // text input events, UTF-8, in order

    // The toolkit's clipboard gestures. Ctrl+C and Ctrl+X (with or without Shift) arrive as copy
    // and cut; Ctrl+V as a paste carrying the system clipboard's text when that text is not
    // empty, else as a key press. One gesture arrives in one form only.
    bool copy = false;
    bool cut = false;
    std::optional<std::string> paste;

    // Some widget (a field of an edit toolbar, say) holds the keyboard focus.
    bool widget_has_keyboard_focus = false;
    // Size of the window's content area in points (for the cursor rule at the window's border).
    PointF window_size;
};

// Whether the frame holds at least one press of `key`, whatever the modifiers.
[[nodiscard]] bool any_press(const CanvasInput& in, Key key);
// Whether the frame holds at least one press of `key` with Ctrl in the given state and, when
// `shift` is given, Shift in that state too. However many presses match, they count once.
[[nodiscard]] bool press_with(const CanvasInput& in, Key key, bool ctrl, std::optional<bool> shift = std::nullopt);

}  // namespace interaction
