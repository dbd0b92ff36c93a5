#pragma once
// Arrows, circles, text boxes, the pressure-waveform overlay and the painted company logo on the
// canvas: placing new ones, selecting with a click, moving and resizing by dragging, removal
// (remove mode, Delete, clearing the drawing) and the element clipboard.
//
// A drag keeps the element's geometry as it was when the drag began (the records' drag_start)
// and computes each frame's geometry from it and the total offset, never incrementally.
// Coordinates and sums saturate at the i32 limits.

#include <cstdint>

#include "interaction/active_tool.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/geometry.hpp"

namespace interaction::element_tools {

// The smallest width of a text box and the smallest width and height of the overlay.
inline constexpr int32_t kMinResizeExtent = 51;
// A pasted copy lands this far right of and below what was copied.
inline constexpr int32_t kPasteOffset = 20;
// The logo snaps to a guide when it comes closer than this.
inline constexpr int64_t kLogoSnapDistance = 4;

// PlaceArrow and PlaceTextBox, every frame: the new element follows the pointer.
void follow_pointer_arrow(CanvasState& c, PointF d);
void follow_pointer_text_box(CanvasState& c, PointF d);
// Their clicks fix the element: the arrow is selected, the box goes into text editing.
void fix_placed_arrow(CanvasState& c);
void fix_placed_text_box(CanvasState& c);

// A click in ArrowSelected, TextBoxSelected, CircleSelected or OverlaySelected.
void click_in_selection(CanvasState& c, PointF d);

// Drag starts at drawing point `origin`. In None after the marker rules; false when nothing
// was hit.
bool start_drag_in_none(CanvasState& c, PointF origin);
// In the selected states (and EditText's two edges); false when nothing was hit.
bool start_drag_in_selection(CanvasState& c, PointF origin);
// InsertCircle: a new circle at the origin, grown by the drag.
void start_circle(CanvasState& c, PointF origin);

// Every dragged frame of the element tools; `offset` is d minus the drag origin.
void drag(CanvasState& c, PointF d, PointF offset);
// DragLogo, every dragged frame: the logo's position in the settings, snapped to the guides.
void drag_logo(CanvasState& c, PointF d);

// RemoveElement, click: removes at most one thing under `d` and leaves remove mode.
void remove_at(CanvasState& c, PointF d, double time);
// Delete without Ctrl.
void delete_key(CanvasState& c);
// Ctrl+Delete in None and the main toolbar's clear: the whole drawing cleared in place, and a
// flash of the canvas requested.
void clear_drawing(CanvasState& c);

// Copy of the selected element into the element clipboard; false when nothing was copied.
bool copy_selection(CanvasState& c);
// Paste of the element clipboard (when not empty), 20 units on from the last copy or paste.
void paste(CanvasState& c);

// True in the tools that move or resize something with the primary button held.
[[nodiscard]] bool is_dragging_tool(ActiveTool t);

}  // namespace interaction::element_tools
