// Starting a drag on an element: an undo snapshot, the element's geometry kept as the drag's
// base, the element selected and the dragging tool entered.

#include <array>

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/hit_test.hpp"
#include "settings/store.hpp"

namespace interaction::element_tools {

namespace {

// The resize tool of each edge, indexed by the edge's number (right, left, top, bottom).
ActiveTool circle_resize_tool(Edge e) {
    // The table is static constexpr, so it is built at compile time and the lookup costs one
    // index.
    static constexpr std::array<ActiveTool, 4> kTools{ActiveTool::ResizeCircleRight, ActiveTool::ResizeCircleLeft,
                                                      ActiveTool::ResizeCircleTop, ActiveTool::ResizeCircleBottom};
    // The index is not range-checked: e has to be one of the four edges numbered 0 to 3, and the
    // table order has to follow that numbering.
    return kTools[static_cast<uint8_t>(e)];
}

// Relies on the same edge numbering as the circle table above, so a reordered or added edge has to
// be carried into both tables.
ActiveTool overlay_resize_tool(Edge e) {
    static constexpr std::array<ActiveTool, 4> kTools{ActiveTool::ResizeOverlayRight, ActiveTool::ResizeOverlayLeft,
                                                      ActiveTool::ResizeOverlayTop, ActiveTool::ResizeOverlayBottom};
    return kTools[static_cast<uint8_t>(e)];
}

void begin_arrow(CanvasState& c, size_t i, ActiveTool tool) {
    // The snapshot is taken before any field, selection or tool is written, so undoing returns to
    // the state before the drag.
    c.push_undo();
    // No bounds check here: i has to come from a hit test on this same list, with nothing erased
    // in between.
    elements::Arrow& a = c.drawing_state.arrows[i];
    // An arrow from (10, 20) to (110, 20) is kept as {10, 20, 110, 20}. Both ends are stored even
    // when one end is dragged, so the same base serves all three arrow tools.
    a.drag_start = {a.x1, a.y1, a.x2, a.y2};
    c.canvas_input.selected_arrow = i;
    c.active_tool = tool;
}

void begin_text_box(CanvasState& c, size_t i, ActiveTool tool) {
    c.push_undo();
    elements::TextBox& b = c.drawing_state.text_boxes[i];
    // No height is kept because a text box has no height of its own to drag; text_box_height takes
    // it from the layout or estimates it from the text.
    b.drag_start = {b.x, b.y, b.line_width};
    c.select_text_box(i);
    c.active_tool = tool;
}

void begin_circle(CanvasState& c, size_t i, ActiveTool tool) {
    c.push_undo();
    elements::Circle& ci = c.drawing_state.circles[i];
    // Width and height are copied with their signs. A circle drawn leftwards has a negative width,
    // and normalising it here would move the base away from the stored geometry.
    ci.drag_start = {ci.x, ci.y, ci.width, ci.height};
    c.canvas_input.selected_circle = i;
    c.active_tool = tool;
}

void begin_overlay(CanvasState& c, ActiveTool tool) {
    c.push_undo();
    // The overlay has to exist at this point; the callers get here only after a hit on its edge or
    // inside. There is a single overlay, so no index is stored and the tool alone says what is
    // being dragged.
    auto& o = *c.drawing_state.pressure_waveform;
    o.drag_start = {o.x, o.y, o.w, o.h};
    c.active_tool = tool;
}

}  // namespace

// The priority between overlapping elements is settled in drag_start_hit, so the order of the
// cases below has no influence. Nothing is changed and no undo step is added on a miss.
bool start_drag_in_none(CanvasState& c, PointF origin) {
    const auto hit = drag_start_hit(c.drawing_state, origin, c.painted_rects.company_logo);
    if (!hit) return false;
    switch (hit->kind) {
        case HitKind::ArrowEnd: begin_arrow(c, hit->index, ActiveTool::DragArrowEnd); break;
        case HitKind::ArrowStart: begin_arrow(c, hit->index, ActiveTool::DragArrowStart); break;
        case HitKind::ArrowBody: begin_arrow(c, hit->index, ActiveTool::MoveArrow); break;
        case HitKind::TextBoxLeftEdge: begin_text_box(c, hit->index, ActiveTool::ResizeTextBoxLeft); break;
        case HitKind::TextBoxRightEdge: begin_text_box(c, hit->index, ActiveTool::ResizeTextBoxRight); break;
        case HitKind::OverlayEdge: begin_overlay(c, overlay_resize_tool(hit->edge)); break;
        case HitKind::TextBoxInside: begin_text_box(c, hit->index, ActiveTool::MoveTextBox); break;
        case HitKind::CircleEdge: begin_circle(c, hit->index, circle_resize_tool(hit->edge)); break;
        case HitKind::CircleOutline: begin_circle(c, hit->index, ActiveTool::MoveCircle); break;
        case HitKind::OverlayInside: begin_overlay(c, ActiveTool::MoveOverlay); break;
        case HitKind::Logo: {
            c.push_undo();
            // Dereferencing relies on the Logo hit having come from logo_inside on this same
            // optional rectangle.
            const RectF& logo = *c.painted_rects.company_logo;
            // Keeps where inside the logo it was grabbed: a press at (130, 45) on a logo whose
            // corner is at (100, 30) stores (30, 15).
            c.canvas_input.logo_grab_offset = {origin.x - logo.min.x, origin.y - logo.min.y};
            c.active_tool = ActiveTool::DragLogo;
            break;
        }
        // Marker and reluctor kinds end here; drag_start_hit has no step that yields them.
        default: return false;
    }
    return true;
}

// Tests only the family that the current tool has selected, but over its whole list, so a drag may
// begin on a different arrow or circle, which then becomes the selected one.
bool start_drag_in_selection(CanvasState& c, PointF origin) {
    const auto& dr = c.drawing_state;
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected: {
            // End, start, body is the same order as in drag_start_hit, so a point close to both
            // ends of a short arrow takes hold of the end.
            if (const auto i = arrow_end_at(dr.arrows, origin)) {
                begin_arrow(c, *i, ActiveTool::DragArrowEnd);
            } else if (const auto j = arrow_start_at(dr.arrows, origin)) {
                begin_arrow(c, *j, ActiveTool::DragArrowStart);
            } else if (const auto k = arrow_body_at(dr.arrows, origin)) {
                begin_arrow(c, *k, ActiveTool::MoveArrow);
            } else {
                return false;
            }
            // begin_arrow has already replaced ArrowSelected with a drag tool, so this flag
            // records that the drag came out of a selection. Drags started from None do not set
            // it.
            in.resume_arrow_selected = true;
            return true;
        }
        case ActiveTool::TextBoxSelected:
        case ActiveTool::EditText: {
            // Read before begin_text_box overwrites active_tool; the choice of resume flag below
            // would otherwise see the drag tool.
            const bool editing = c.active_tool == ActiveTool::EditText;
            if (const auto i = text_box_left_edge_at(dr.text_boxes, origin)) {
                begin_text_box(c, *i, ActiveTool::ResizeTextBoxLeft);
            } else if (const auto j = text_box_right_edge_at(dr.text_boxes, origin)) {
                // While editing, the inside test is skipped, so a press within the text returns
                // false instead of moving the box.
                begin_text_box(c, *j, ActiveTool::ResizeTextBoxRight);
            } else if (const auto k = editing ? std::nullopt : text_box_inside_at(dr.text_boxes, origin)) {
                begin_text_box(c, *k, ActiveTool::MoveTextBox);
            } else {
                return false;
            }
            (editing ? in.resume_editing : in.resume_text_selected) = true;
            return true;
        }
        case ActiveTool::CircleSelected: {
            // Edges go before the outline, otherwise a grip lying on the outline would move the
            // circle instead of resizing it.
            if (const auto e = circle_edge_at(dr.circles, origin)) {
                begin_circle(c, e->index, circle_resize_tool(e->edge));
            } else if (const auto i = circle_outline_at(dr.circles, origin)) {
                begin_circle(c, *i, ActiveTool::MoveCircle);
            } else {
                return false;
            }
            in.resume_circle_selected = true;
            return true;
        }
        case ActiveTool::OverlaySelected: {
            if (const auto e = overlay_edge_at(dr.pressure_waveform, origin)) {
                begin_overlay(c, overlay_resize_tool(*e));
            } else if (overlay_inside(dr.pressure_waveform, origin)) {
                begin_overlay(c, ActiveTool::MoveOverlay);
            } else {
                return false;
            }
            in.resume_overlay_selected = true;
            return true;
        }
        default: return false;
    }
}

// The snapshot precedes push_back, so undoing takes the new circle away again.
void start_circle(CanvasState& c, PointF origin) {
    c.push_undo();
    elements::Circle ci;
    // Truncates toward zero: 12.7 becomes 12 and -3.9 becomes -3.
    ci.x = to_drawing_coord(origin.x);
    ci.y = to_drawing_coord(origin.y);
    ci.stroke_width = c.canvas_input.circle_stroke_width;
    ci.color = settings::read([](const settings::Settings& s) { return s.default_circle_color; });
    // The base has zero extents, so the size of the circle comes from the drag offset alone.
    ci.drag_start = {ci.x, ci.y, 0, 0};
    c.drawing_state.circles.push_back(ci);
    // Has to follow push_back: the third circle gets index 2.
    c.canvas_input.selected_circle = c.drawing_state.circles.size() - 1;
    c.active_tool = ActiveTool::DrawCircle;
}

}  // namespace interaction::element_tools
