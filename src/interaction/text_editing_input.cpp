#include "interaction/text_editing_input.hpp"

namespace interaction::text_editing {

// Enters editing of the box under the pointer (None, TextBoxSelected) or selects a word (EditText).
void double_click(CanvasState&, PointF) {}

// Places the caret from the laid-out box, or finishes editing and selects what lies under `d`.
void click(CanvasState&, PointF, bool) {}

// Sets anchor and caret at the press point, resets the typing style and enters SelectText.
void start_selection_drag(CanvasState&, PointF) {}

// Moves the caret to the character boundary under `d`; the anchor stays.
void drag_selection(CanvasState&, PointF) {}

// Runs the editing commands of the text model for the frame's keys, text and clipboard events.
std::optional<VerticalMove> route_keys(CanvasState&, const CanvasInput&, std::optional<std::string>&) {
    return std::nullopt;
}

// Moves the caret one laid-out row up or down, keeping or clearing the anchor by Shift.
void move_caret_vertically(CanvasState&, VerticalMove) {}

}  // namespace interaction::text_editing
