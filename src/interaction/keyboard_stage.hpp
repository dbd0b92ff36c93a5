#pragma once
// The canvas's keyboard and clipboard-event stage: undo and redo, Escape, Delete, Ctrl+Delete,
// F1, the element clipboard, marker label nudges, the video keys, and in text editing the
// routing to the editing model.

#include "interaction/canvas_input_events.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/input_handler.hpp"

namespace interaction::input_handler {

// Runs the keys, typed characters and clipboard events of one frame, one by one in the order
// they were made, each under the tool the previous ones left; requests for the application go
// into `out`. While a text field of the interface has the keyboard, its keys stay with it (in
// text editing the styling chords still reach the edited box).
void handle_element_tools(CanvasState& c, const CanvasInput& in, const CanvasFrameEnv& env, CanvasFrameOutput& out);

}  // namespace interaction::input_handler
