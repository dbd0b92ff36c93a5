// Placing new arrows and text boxes, and selecting elements with a click.

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/hit_test.hpp"
#include "interaction/input_handler.hpp"
#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace interaction {

namespace {

// A click that changed the selection: the edit toolbars start afresh.
void selection_changed(CanvasState& c) {
    ++c.canvas_input.selection_generation;
    c.canvas_input.toolbar_changed = false;
}

// Leaves a selected state whose element the click missed, then selects what lies under it.
void deselect_and_select_at(CanvasState& c, PointF d) {
    selection_changed(c);
    c.active_tool = ActiveTool::None;
    c.clear_hint();
    input_handler::select_at_point(c, d);
}

}  // namespace

namespace input_handler {

ActiveTool select_at_point(CanvasState& c, PointF d) {
    const auto hit = click_select_hit(c.drawing_state, d);
    if (!hit) return c.active_tool;
    c.push_undo();
    switch (hit->kind) {
        case HitKind::TextBoxInside:
            c.select_text_box(hit->index);
            c.active_tool = ActiveTool::TextBoxSelected;
            break;
        case HitKind::CircleOutline:
            c.canvas_input.selected_circle = hit->index;
            c.active_tool = ActiveTool::CircleSelected;
            break;
        case HitKind::ArrowBody:
            c.canvas_input.selected_arrow = hit->index;
            c.active_tool = ActiveTool::ArrowSelected;
            break;
        case HitKind::OverlayInside: c.active_tool = ActiveTool::OverlaySelected; break;
        default: break;
    }
    selection_changed(c);
    return c.active_tool;
}

}  // namespace input_handler

namespace element_tools {

void follow_pointer_arrow(CanvasState& c, PointF d) {
    const auto i = c.canvas_input.selected_arrow;
    if (!i || *i >= c.drawing_state.arrows.size()) return;
    elements::Arrow& a = c.drawing_state.arrows[*i];
    const int32_t x = to_drawing_coord(d.x);
    const int32_t y = to_drawing_coord(d.y);
    a.x1 = util::saturating_sub(x, 25);
    a.y1 = util::saturating_sub(y, 25);
    a.x2 = util::saturating_add(x, 25);
    a.y2 = util::saturating_add(y, 25);
}

void follow_pointer_text_box(CanvasState& c, PointF d) {
    const auto i = c.canvas_input.selected_text_box;
    if (!i || *i >= c.drawing_state.text_boxes.size()) return;
    elements::TextBox& b = c.drawing_state.text_boxes[*i];
    b.x = to_drawing_coord(d.x);
    b.y = util::saturating_add(to_drawing_coord(d.y), 20);
}

void fix_placed_arrow(CanvasState& c) {
    c.active_tool = ActiveTool::ArrowSelected;
    c.clear_hint();
}

void fix_placed_text_box(CanvasState& c) {
    const auto i = c.canvas_input.selected_text_box;
    if (i && *i < c.drawing_state.text_boxes.size()) {
        elements::TextBox& b = c.drawing_state.text_boxes[*i];
        b.selection_anchor = 0;
        b.cursor = util::utf8::char_count(b.text);
    }
    c.active_tool = ActiveTool::EditText;
    c.set_hint("edit-text");
    c.canvas_input.caret_clock = 0.0;
}

void click_in_selection(CanvasState& c, PointF d) {
    const auto& dr = c.drawing_state;
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected: {
            const auto hit = arrow_body_at(dr.arrows, d);
            if (hit && hit == in.selected_arrow) return;
            in.selected_arrow.reset();
            deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::TextBoxSelected: {
            const auto hit = text_box_inside_at(dr.text_boxes, d);
            if (hit && hit == in.selected_text_box) return;
            c.select_text_box(std::nullopt);
            deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::CircleSelected: {
            const auto hit = circle_outline_at(dr.circles, d);
            if (hit && hit == in.selected_circle) return;
            in.selected_circle.reset();
            deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::OverlaySelected:
            if (overlay_inside(dr.pressure_waveform, d)) return;
            deselect_and_select_at(c, d);
            return;
        default: return;
    }
}

}  // namespace element_tools

}  // namespace interaction
