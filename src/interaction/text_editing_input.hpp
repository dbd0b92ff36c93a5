#pragma once
// The input side of in-place text editing: entering it by a double click, the pointer placing the
// caret and selecting words and ranges, the keys and text events that reach the editing model,
// and the caret moving by laid-out rows. Caret positions come from the box's rich-text layout
// with the canvas fonts (CanvasState::text_metrics), the same layout the painter draws.

#include <optional>
#include <string>

#include "interaction/canvas_input_events.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/geometry.hpp"

namespace interaction::text_editing {

// Up or Down while a box is edited: the caret moves one laid-out row.
struct VerticalMove {
    bool up = false;
    bool shift = false;
};

// Double click: enters editing of the box under `d`, or selects a word of the edited box.
void double_click(CanvasState& c, PointF d);
// A click in EditText: places the caret, or leaves editing when it falls outside the box.
void click(CanvasState& c, PointF d, bool shift);
// A drag start in EditText inside the edited box: starts a range selection.
void start_selection_drag(CanvasState& c, PointF origin);
// SelectText, every dragged frame: the caret follows the pointer.
void drag_selection(CanvasState& c, PointF d);
// EditText: one key, typed character or clipboard event to the editing model; copied or cut
// text goes to `clipboard_out`, Up and Down move the caret by a laid-out row, Escape leaves
// editing. While a text field of the interface has the keyboard, only the styling chords
// (Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+Shift+X) reach the box: every other key is the field's.
void route_event(CanvasState& c, const InputEvent& e, bool text_field_has_keyboard,
                 std::optional<std::string>& clipboard_out);
// Resolves a vertical move against the edited box's laid-out rows.
void move_caret_vertically(CanvasState& c, VerticalMove move);

}  // namespace interaction::text_editing
