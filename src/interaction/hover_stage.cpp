/*
 * Turns the pointer's place in the drawing into a cursor shape by dispatching on the active tool,
 * and lets the placing tools move what they have in hand. Without a tool, or while removing, one
 * hover_hit result drives both the marker highlight and the cursor; the selection and text tools
 * ask only the hit tests of their own family. track and track_nothing separately rewrite the
 * hovered elements in canvas_input. The frame handler calls hover and then track after drags and
 * clicks, so both see the tool those left active.
 */
#include "interaction/hover_stage.hpp"

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/hit_test.hpp"
#include "interaction/marker_tools.hpp"

namespace interaction::hover_stage {

namespace {

// The switch has no default, so a compiler can warn when a new Edge lacks a case; the final return
// covers values outside the enumerators.
CursorShape edge_cursor(Edge e) {
    switch (e) {
        case Edge::Right: return CursorShape::ResizeEast;
        case Edge::Left: return CursorShape::ResizeWest;
        case Edge::Top: return CursorShape::ResizeNorth;
        case Edge::Bottom: return CursorShape::ResizeSouth;
    }
    return CursorShape::Default;
}

// hit.edge is read only for circle and overlay edges; for the other kinds the kind alone decides.
CursorShape cursor_for(const Hit& hit) {
    switch (hit.kind) {
        case HitKind::Marker:
        case HitKind::ReluctorFirstTooth:
        case HitKind::ReluctorLastTooth:
        case HitKind::ReluctorIntermediate:
        case HitKind::ArrowBody:
        case HitKind::TextBoxInside:
        case HitKind::CircleOutline:
        case HitKind::OverlayInside: return CursorShape::PointingHand;
        case HitKind::ArrowEnd:
        case HitKind::ArrowStart:
        case HitKind::Logo: return CursorShape::Move;
        case HitKind::TextBoxRightEdge:
        case HitKind::TextBoxLeftEdge: return CursorShape::ResizeHorizontal;
        case HitKind::CircleEdge:
        case HitKind::OverlayEdge: return edge_cursor(hit.edge);
    }
    return CursorShape::Default;
}

// None and RemoveElement: markers are highlighted and taken in hand, every family sets the cursor.
CursorShape hover_idle(CanvasState& c, PointF d) {
    const auto hit = hover_hit(c.drawing_state, d, c.painted_rects.company_logo);
    marker_tools::hover(c, hit);
    // The position is rewritten whether or not something was hit, so the hint also follows the
    // pointer over empty canvas.
    if (c.active_tool == ActiveTool::RemoveElement && c.drawing_state.removal_hint) {
        c.drawing_state.removal_hint_pos = {to_drawing_coord(d.x), to_drawing_coord(d.y)};
    }
    return hit ? cursor_for(*hit) : CursorShape::Default;
}

// Edges go first because an ellipse touches its box in the middle of each side. For a box from (0,
// 0) to (100, 100), (100, 50) lies on both and shows ResizeEast, while (85, 85) is near the
// outline only and shows the hand. All circles are tested, not just the selected one.
CursorShape hover_selected_circle(const CanvasState& c, PointF d) {
    if (const auto e = circle_edge_at(c.drawing_state.circles, d)) return edge_cursor(e->edge);
    if (circle_outline_at(c.drawing_state.circles, d)) return CursorShape::PointingHand;
    return CursorShape::Default;
}

// The edge strips reach into the rectangle, so testing the inside first would hide their inner
// half.
CursorShape hover_selected_overlay(const CanvasState& c, PointF d) {
    if (const auto e = overlay_edge_at(c.drawing_state.pressure_waveform, d)) return edge_cursor(*e);
    if (overlay_inside(c.drawing_state.pressure_waveform, d)) return CursorShape::PointingHand;
    return CursorShape::Default;
}

// End points of all arrows are tried before any body, so the tip of a later arrow beats the
// segment of an earlier one.
CursorShape hover_selected_arrow(const CanvasState& c, PointF d) {
    const auto& arrows = c.drawing_state.arrows;
    if (arrow_end_at(arrows, d) || arrow_start_at(arrows, d)) return CursorShape::Move;
    if (arrow_body_at(arrows, d)) return CursorShape::PointingHand;
    return CursorShape::Default;
}

// `inside` is what sets selecting apart from editing. Left and right edges share a cursor, so
// their order does not matter here, but both must precede the inside test, which overlaps them.
CursorShape hover_text_box(const CanvasState& c, PointF d, CursorShape inside) {
    const auto& boxes = c.drawing_state.text_boxes;
    if (text_box_right_edge_at(boxes, d) || text_box_left_edge_at(boxes, d)) return CursorShape::ResizeHorizontal;
    if (text_box_inside_at(boxes, d)) return inside;
    return CursorShape::Default;
}

}  // namespace

CursorShape hover(CanvasState& c, PointF d) {
    switch (c.active_tool) {
        case ActiveTool::None:
        case ActiveTool::RemoveElement: return hover_idle(c, d);
        case ActiveTool::PlaceMarker:
            marker_tools::follow_pointer(c, d);
            return CursorShape::Crosshair;
        case ActiveTool::PlaceReluctorMarker:
            marker_tools::follow_pointer_reluctor(c, d);
            return CursorShape::Crosshair;
        case ActiveTool::InsertCircle: return CursorShape::Crosshair;
        case ActiveTool::PlaceArrow:
            element_tools::follow_pointer_arrow(c, d);
            return CursorShape::Move;
        case ActiveTool::PlaceTextBox:
            element_tools::follow_pointer_text_box(c, d);
            return CursorShape::Move;
        case ActiveTool::ArrowSelected: return hover_selected_arrow(c, d);
        case ActiveTool::TextBoxSelected: return hover_text_box(c, d, CursorShape::PointingHand);
        case ActiveTool::EditText: return hover_text_box(c, d, CursorShape::Text);
        case ActiveTool::SelectText: return CursorShape::Text;
        case ActiveTool::CircleSelected: return hover_selected_circle(c, d);
        case ActiveTool::OverlaySelected: return hover_selected_overlay(c, d);
        case ActiveTool::DragLogo: return CursorShape::Grab;
        // Drags such as DragMarker, MoveArrow and DrawCircle end up here; a tool that needs its
        // own cursor needs a case above.
        default: return CursorShape::Default;
    }
}

// The four fields are overwritten together, so an element the pointer has left does not stay
// hovered.
void track(CanvasState& c, PointF d) {
    const HoverTracking h = hover_tracking(c.drawing_state, d);
    c.canvas_input.hovered_arrow = h.arrow;
    c.canvas_input.hovered_text_box = h.text_box;
    c.canvas_input.hovered_circle = h.circle;
    c.canvas_input.overlay_hovered = h.overlay;
}

// Keep this in step with track: a field set there but not cleared here would outlast the pointer's
// stay over the canvas.
void track_nothing(CanvasState& c) {
    c.canvas_input.hovered_arrow.reset();
    c.canvas_input.hovered_text_box.reset();
    c.canvas_input.hovered_circle.reset();
    c.canvas_input.overlay_hovered = false;
}

}  // namespace interaction::hover_stage
