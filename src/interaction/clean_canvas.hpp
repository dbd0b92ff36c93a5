#pragma once
// The clean canvas: the empty drawing that a clear leaves, and the undo step taken before the
// drawing is replaced by it, which a canvas that is clean already does not need: an Undo from a
// clean canvas to a clean canvas would change nothing and hide the step before it.

#include "interaction/canvas_state.hpp"

namespace interaction {

[[nodiscard]] bool drawing_is_empty(const elements::DrawingState& d);

// An undo snapshot of the drawing unless it is empty.
void push_undo_unless_empty(CanvasState& c);

}  // namespace interaction
