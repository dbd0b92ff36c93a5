#pragma once
// The canvas's keyboard and clipboard-event stage: undo and redo, Escape, Delete, Ctrl+Delete,
// F1, the element clipboard, marker label nudges, the video keys, and in text editing the
// routing to the editing model.

#include <optional>

#include "interaction/canvas_input_events.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/input_handler.hpp"
#include "interaction/text_editing_input.hpp"

namespace interaction::input_handler {

// Runs the keys, text and clipboard events of one frame; requests for the application go into
// `out`. Returns the vertical caret move asked for in text editing, if any.
std::optional<text_editing::VerticalMove> handle_element_tools(CanvasState& c, const CanvasInput& in,
                                                               const CanvasFrameEnv& env, CanvasFrameOutput& out);

}  // namespace interaction::input_handler
