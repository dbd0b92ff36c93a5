// Moving and resizing elements by dragging: the drag starts and every dragged frame.

#include <algorithm>
#include <array>
#include <limits>

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/hit_test.hpp"
#include "settings/store.hpp"
#include "util/saturate.hpp"

namespace interaction::element_tools {

namespace {

using util::saturating_add;
using util::saturating_sub;

int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

ActiveTool circle_resize_tool(Edge e) { return static_cast<ActiveTool>(22 + static_cast<uint8_t>(e)); }

// Overlay edges number right, left, top, bottom; their tools come in the order right, left,
// bottom, top.
ActiveTool overlay_resize_tool(Edge e) {
    static constexpr std::array<uint8_t, 4> kTools{29, 30, 32, 31};
    return static_cast<ActiveTool>(kTools[static_cast<uint8_t>(e)]);
}

void begin_arrow(CanvasState& c, size_t i, ActiveTool tool) {
    c.push_undo();
    elements::Arrow& a = c.drawing_state.arrows[i];
    a.drag_start = {a.x1, a.y1, a.x2, a.y2};
    c.canvas_input.selected_arrow = i;
    c.active_tool = tool;
}

void begin_text_box(CanvasState& c, size_t i, ActiveTool tool) {
    c.push_undo();
    elements::TextBox& b = c.drawing_state.text_boxes[i];
    b.drag_start = {b.x, b.y, b.line_width};
    c.select_text_box(i);
    c.active_tool = tool;
}

void begin_circle(CanvasState& c, size_t i, ActiveTool tool) {
    c.push_undo();
    elements::Circle& ci = c.drawing_state.circles[i];
    ci.drag_start = {ci.x, ci.y, ci.width, ci.height};
    c.canvas_input.selected_circle = i;
    c.active_tool = tool;
}

void begin_overlay(CanvasState& c, ActiveTool tool) {
    c.push_undo();
    auto& o = *c.drawing_state.pressure_waveform;
    o.drag_start = {o.x, o.y, o.w, o.h};
    c.active_tool = tool;
}

void drag_arrow(elements::Arrow& a, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = a.drag_start;
    switch (tool) {
        case ActiveTool::MoveArrow:
            a.x1 = saturating_add(b[0], dx);
            a.y1 = saturating_add(b[1], dy);
            a.x2 = saturating_add(b[2], dx);
            a.y2 = saturating_add(b[3], dy);
            break;
        case ActiveTool::DragArrowEnd:
            a.x2 = to_drawing_coord(d.x);
            a.y2 = to_drawing_coord(d.y);
            break;
        case ActiveTool::DragArrowStart:
            a.x1 = to_drawing_coord(d.x);
            a.y1 = to_drawing_coord(d.y);
            break;
        default: break;
    }
}

void drag_text_box(elements::TextBox& t, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = t.drag_start;  // x, y, line_width
    switch (tool) {
        case ActiveTool::MoveTextBox:
            t.x = saturating_add(b[0], dx);
            t.y = saturating_add(b[1], dy);
            break;
        case ActiveTool::ResizeTextBoxRight: {
            const int64_t w = int64_t{to_drawing_coord(d.x)} - t.x;
            if (w >= kMinResizeExtent) t.line_width = clamp_i32(w);
            break;
        }
        case ActiveTool::ResizeTextBoxLeft: {
            const int32_t nx = to_drawing_coord(d.x);
            const int64_t w = int64_t{b[0]} + b[2] - nx;  // the right edge stays put
            if (w >= kMinResizeExtent) {
                t.x = nx;
                t.line_width = clamp_i32(w);
            }
            break;
        }
        default: break;
    }
}

// Circles have no minimum: dragging an edge past the opposite one turns the box inside out.
void drag_circle(elements::Circle& ci, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = ci.drag_start;  // x, y, width, height
    switch (tool) {
        case ActiveTool::DrawCircle:
            ci.width = saturating_sub(to_drawing_coord(d.x), ci.x);
            ci.height = saturating_sub(to_drawing_coord(d.y), ci.y);
            break;
        case ActiveTool::MoveCircle:
            ci.x = saturating_add(b[0], dx);
            ci.y = saturating_add(b[1], dy);
            break;
        case ActiveTool::ResizeCircleRight: ci.width = saturating_add(b[2], dx); break;
        case ActiveTool::ResizeCircleLeft:
            ci.x = saturating_add(b[0], dx);
            ci.width = saturating_sub(b[2], dx);
            break;
        case ActiveTool::ResizeCircleTop:
            ci.y = saturating_add(b[1], dy);
            ci.height = saturating_sub(b[3], dy);
            break;
        case ActiveTool::ResizeCircleBottom: ci.height = saturating_add(b[3], dy); break;
        default: break;
    }
}

void drag_overlay(elements::PressureWaveformOverlays& o, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = o.drag_start;  // x, y, w, h
    switch (tool) {
        case ActiveTool::MoveOverlay:
            o.x = saturating_add(b[0], dx);
            o.y = saturating_add(b[1], dy);
            break;
        case ActiveTool::ResizeOverlayRight: {
            const int64_t w = int64_t{to_drawing_coord(d.x)} - o.x;
            if (w >= kMinResizeExtent) o.w = clamp_i32(w);
            break;
        }
        case ActiveTool::ResizeOverlayLeft: {
            const int32_t nx = to_drawing_coord(d.x);
            const int64_t w = int64_t{b[0]} + b[2] - nx;
            if (w >= kMinResizeExtent) {
                o.x = nx;
                o.w = clamp_i32(w);
            }
            break;
        }
        case ActiveTool::ResizeOverlayBottom: {
            const int64_t h = int64_t{to_drawing_coord(d.y)} - o.y;
            if (h >= kMinResizeExtent) o.h = clamp_i32(h);
            break;
        }
        case ActiveTool::ResizeOverlayTop: {
            const int32_t ny = to_drawing_coord(d.y);
            const int64_t h = int64_t{b[1]} + b[3] - ny;
            if (h >= kMinResizeExtent) {
                o.y = ny;
                o.h = clamp_i32(h);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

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
            const RectF& logo = *c.painted_rects.company_logo;
            c.canvas_input.logo_grab_offset = {origin.x - logo.min.x, origin.y - logo.min.y};
            c.active_tool = ActiveTool::DragLogo;
            break;
        }
        default: return false;
    }
    return true;
}

bool start_drag_in_selection(CanvasState& c, PointF origin) {
    const auto& dr = c.drawing_state;
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected: {
            if (const auto i = arrow_end_at(dr.arrows, origin)) {
                begin_arrow(c, *i, ActiveTool::DragArrowEnd);
            } else if (const auto j = arrow_start_at(dr.arrows, origin)) {
                begin_arrow(c, *j, ActiveTool::DragArrowStart);
            } else if (const auto k = arrow_body_at(dr.arrows, origin)) {
                begin_arrow(c, *k, ActiveTool::MoveArrow);
            } else {
                return false;
            }
            in.resume_arrow_selected = true;
            return true;
        }
        case ActiveTool::TextBoxSelected:
        case ActiveTool::EditText: {
            const bool editing = c.active_tool == ActiveTool::EditText;
            if (const auto i = text_box_left_edge_at(dr.text_boxes, origin)) {
                begin_text_box(c, *i, ActiveTool::ResizeTextBoxLeft);
            } else if (const auto j = text_box_right_edge_at(dr.text_boxes, origin)) {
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

void start_circle(CanvasState& c, PointF origin) {
    c.push_undo();
    elements::Circle ci;
    ci.x = to_drawing_coord(origin.x);
    ci.y = to_drawing_coord(origin.y);
    ci.stroke_width = c.canvas_input.circle_stroke_width;
    ci.color = settings::read([](const settings::Settings& s) { return s.default_circle_color; });
    ci.drag_start = {ci.x, ci.y, 0, 0};
    c.drawing_state.circles.push_back(ci);
    c.canvas_input.selected_circle = c.drawing_state.circles.size() - 1;
    c.active_tool = ActiveTool::DrawCircle;
}

void drag(CanvasState& c, PointF d, PointF offset) {
    auto& dr = c.drawing_state;
    const auto& in = c.canvas_input;
    const int32_t dx = to_drawing_coord(offset.x);
    const int32_t dy = to_drawing_coord(offset.y);
    const ActiveTool t = c.active_tool;
    switch (t) {
        case ActiveTool::MoveArrow:
        case ActiveTool::DragArrowEnd:
        case ActiveTool::DragArrowStart:
            if (in.selected_arrow && *in.selected_arrow < dr.arrows.size()) {
                drag_arrow(dr.arrows[*in.selected_arrow], t, dx, dy, d);
            }
            break;
        case ActiveTool::MoveTextBox:
        case ActiveTool::ResizeTextBoxRight:
        case ActiveTool::ResizeTextBoxLeft:
            if (in.selected_text_box && *in.selected_text_box < dr.text_boxes.size()) {
                drag_text_box(dr.text_boxes[*in.selected_text_box], t, dx, dy, d);
            }
            break;
        case ActiveTool::DrawCircle:
        case ActiveTool::MoveCircle:
        case ActiveTool::ResizeCircleRight:
        case ActiveTool::ResizeCircleLeft:
        case ActiveTool::ResizeCircleTop:
        case ActiveTool::ResizeCircleBottom:
            if (in.selected_circle && *in.selected_circle < dr.circles.size()) {
                elements::Circle& ci = dr.circles[*in.selected_circle];
                drag_circle(ci, t, dx, dy, d);
                if (t == ActiveTool::DrawCircle) {
                    // A literal size readout, not a message: it carries only numbers.
                    c.status_hint = "Drawing circle: " + std::to_string(std::abs(int64_t{ci.width})) + "x" +
                                    std::to_string(std::abs(int64_t{ci.height}));
                }
            }
            break;
        case ActiveTool::MoveOverlay:
        case ActiveTool::ResizeOverlayRight:
        case ActiveTool::ResizeOverlayLeft:
        case ActiveTool::ResizeOverlayBottom:
        case ActiveTool::ResizeOverlayTop:
            if (dr.pressure_waveform) drag_overlay(*dr.pressure_waveform, t, dx, dy, d);
            break;
        default: break;
    }
}

bool is_dragging_tool(ActiveTool t) {
    switch (t) {
        case ActiveTool::DragMarker:
        case ActiveTool::DragReluctorMarker:
        case ActiveTool::MoveArrow:
        case ActiveTool::DragArrowEnd:
        case ActiveTool::DragArrowStart:
        case ActiveTool::MoveTextBox:
        case ActiveTool::SelectText:
        case ActiveTool::ResizeTextBoxRight:
        case ActiveTool::ResizeTextBoxLeft:
        case ActiveTool::DrawCircle:
        case ActiveTool::MoveCircle:
        case ActiveTool::DragLogo:
        case ActiveTool::MoveOverlay: return true;
        default: return is_circle_resize(t) || is_overlay_resize(t);
    }
}

}  // namespace interaction::element_tools
