#pragma once
// Template markers and reluctor-wheel markers on the canvas: placing the marker a toolbar or
// dialog handed over, highlighting what the pointer is over, dragging, moving the 360° offset,
// nudging labels, the engine-animation marker and the offset flash.

#include <cstdint>
#include <optional>

#include "elements/drawing.hpp"
#include "elements/markers.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/geometry.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/marker_kind.hpp"

namespace interaction {

namespace input_handler {

// The marker `ref` names, or null when it is absent, its list is absent or the index is past
// the end. Offset360 never resolves: dragging it changes the 360° offset instead.
[[nodiscard]] elements::Marker* find_marker(elements::DrawingState& d, MarkerRef ref);

// Whether a moved intermediate vertical marker drives the engine animation (setting update_gif).
[[nodiscard]] bool sync_marker_enabled();

}  // namespace input_handler

namespace marker_tools {

// PlaceMarker, every frame: the marker in hand follows the pointer.
void follow_pointer(CanvasState& c, PointF d);
// PlaceMarker, click: the marker stays where it is.
void fix_placed(CanvasState& c, double time);
// PlaceReluctorMarker, every frame and click.
void follow_pointer_reluctor(CanvasState& c, PointF d);
void fix_placed_reluctor(CanvasState& c);

// Hover in None and RemoveElement: clears every highlight and what is in hand, then takes the
// template or reluctor-wheel marker `hit` names (if any) in hand, highlighted.
void hover(CanvasState& c, const std::optional<Hit>& hit);

// Drag start in None: the marker in hand since the last hover starts a drag; false when there
// is none (or it is a fixed-angle list marker) and the elements decide.
[[nodiscard]] bool start_drag(CanvasState& c);
// DragMarker and DragReluctorMarker, every dragged frame.
void drag(CanvasState& c, PointF d);
void drag_reluctor(CanvasState& c, PointF d);

// After a marker placement, a marker drag and a removal: the time of the action when the 360°
// offset is not zero, else nothing.
void set_offset_flash(CanvasState& c, double time);

// The axis value of `d` for a marker: x for a vertical one, y for a horizontal one.
[[nodiscard]] int32_t axis_value(const elements::Marker& m, PointF d);

}  // namespace marker_tools

}  // namespace interaction
