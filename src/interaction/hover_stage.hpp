#pragma once
// Hover: what follows the pointer in each tool, the highlight of the marker under it, the cursor
// shape, the removal callout's position and the hovered elements the painter frames.

#include "interaction/canvas_state.hpp"
#include "interaction/cursor_shape.hpp"
#include "interaction/geometry.hpp"

namespace interaction::hover_stage {

// Dispatch on the tool with the pointer at drawing point `d`; returns the cursor to show.
[[nodiscard]] CursorShape hover(CanvasState& c, PointF d);

// Rewrites hovered_arrow, hovered_text_box, hovered_circle and overlay_hovered.
void track(CanvasState& c, PointF d);
// The same four without a pointer over the canvas: nothing is hovered.
void track_nothing(CanvasState& c);

}  // namespace interaction::hover_stage
