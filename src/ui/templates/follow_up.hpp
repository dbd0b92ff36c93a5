#pragma once
// What the canvas input does after a template dialog's result reached the drawing. The result
// functions change only the drawing and its history; the application turns this into its tool
// state and status line.

#include <string_view>

namespace ui {

enum class CanvasFollowUp {
    None,                     // leave the canvas input as it is
    Idle,                     // return the canvas input to its idle state
    PlaceZeroDegreeMarker,    // the 0° marker follows the pointer until a click fixes it
    PlaceFirstReluctorTooth,  // the first-tooth marker is the reluctor marker being placed
};

// The status hint shown with a follow-up: a message id, or empty for none.
[[nodiscard]] constexpr std::string_view follow_up_hint(CanvasFollowUp f) {
    switch (f) {
        case CanvasFollowUp::PlaceZeroDegreeMarker: return "click-to-fix-marker";
        case CanvasFollowUp::PlaceFirstReluctorTooth: return "drag-and-drop-marker";
        case CanvasFollowUp::None:
        case CanvasFollowUp::Idle: break;
    }
    return {};
}

}  // namespace ui
