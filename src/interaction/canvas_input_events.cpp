/*
 * Searches one frame's key presses for a key, with or without conditions on its modifiers.
 */
#include "interaction/canvas_input_events.hpp"

#include <algorithm>

namespace interaction {

bool any_press(const CanvasInput& in, Key key) {
    return std::ranges::any_of(in.key_presses, [&](const KeyPress& k) { return k.key == key; });
}

// Without a shift value either state matches; alt is never looked at.
bool press_with(const CanvasInput& in, Key key, bool ctrl, std::optional<bool> shift) {
    return std::ranges::any_of(in.key_presses, [&](const KeyPress& k) {
        return k.key == key && k.mods.ctrl == ctrl && (!shift || k.mods.shift == *shift);
    });
}

}  // namespace interaction
