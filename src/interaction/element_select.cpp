// Placing new arrows and text boxes, and selecting elements with a click.

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/hit_test.hpp"
#include "interaction/indexed_element.hpp"
#include "interaction/input_handler.hpp"
#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace interaction {

namespace input_handler {

// Returns the tool in force after the click. On a miss this is the unchanged tool, with no undo
// step and no new selection generation.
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
        // Not reached with click_select_hit's present steps; a new step there needs its own case
        // here, or the click would push an undo step and select nothing.
        default: break;
    }
    c.canvas_input.new_selection_generation();
    return c.active_tool;
}

// The tool is set to None first, so a miss ends with nothing selected. A hit calls
// new_selection_generation a second time within select_at_point. The selected indices are not
// cleared here; click_in_selection does that beforehand.
void deselect_and_select_at(CanvasState& c, PointF d) {
    c.canvas_input.new_selection_generation();
    c.active_tool = ActiveTool::None;
    c.clear_hint();
    select_at_point(c, d);
}

}  // namespace input_handler

namespace element_tools {

void follow_pointer_arrow(CanvasState& c, PointF d) {
    elements::Arrow* a = element_at(c.drawing_state.arrows, c.canvas_input.selected_arrow);
    if (!a) return;
    const int32_t x = to_drawing_coord(d.x);
    const int32_t y = to_drawing_coord(d.y);
    // The arrow is a diagonal centred on the pointer: at (100, 60) it runs from (75, 35) to (125,
    // 85). Near the integer limits the sums saturate, so it gets shorter instead of wrapping
    // round.
    a->x1 = util::saturating_sub(x, 25);
    a->y1 = util::saturating_sub(y, 25);
    a->x2 = util::saturating_add(x, 25);
    a->y2 = util::saturating_add(y, 25);
}

void follow_pointer_text_box(CanvasState& c, PointF d) {
    elements::TextBox* b = element_at(c.drawing_state.text_boxes, c.canvas_input.selected_text_box);
    if (!b) return;
    b->x = to_drawing_coord(d.x);
    b->y = util::saturating_add(to_drawing_coord(d.y), 20);
}

// The coordinates stay as the last follow_pointer_arrow left them, and selected_arrow still names
// the new arrow.
void fix_placed_arrow(CanvasState& c) {
    c.active_tool = ActiveTool::ArrowSelected;
    c.clear_hint();
}

void fix_placed_text_box(CanvasState& c) {
    if (auto* b = element_at(c.drawing_state.text_boxes, c.canvas_input.selected_text_box)) {
        // An anchor at 0 and a cursor at the end select the whole text. The cursor counts
        // characters, not bytes, so a two-byte letter advances it by one.
        b->selection_anchor = 0;
        b->cursor = util::utf8::char_count(b->text);
    }
    c.active_tool = ActiveTool::EditText;
    c.set_hint("edit-text");
    c.canvas_input.caret_clock = 0.0;
}

// The selected family is tested first, so clicking the selected arrow where a text box covers it
// keeps the arrow, although click_select_hit would choose the box.
void click_in_selection(CanvasState& c, PointF d) {
    const auto& dr = c.drawing_state;
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected: {
            const auto hit = arrow_body_at(dr.arrows, d);
            // The check for a hit is needed because two empty optionals compare equal; a click on
            // empty canvas with no index set would otherwise return without deselecting.
            if (hit && hit == in.selected_arrow) return;
            in.selected_arrow.reset();
            input_handler::deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::TextBoxSelected: {
            const auto hit = text_box_inside_at(dr.text_boxes, d);
            if (hit && hit == in.selected_text_box) return;
            c.select_text_box(std::nullopt);
            input_handler::deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::CircleSelected: {
            const auto hit = circle_outline_at(dr.circles, d);
            if (hit && hit == in.selected_circle) return;
            in.selected_circle.reset();
            input_handler::deselect_and_select_at(c, d);
            return;
        }
        case ActiveTool::OverlaySelected:
            if (overlay_inside(dr.pressure_waveform, d)) return;
            input_handler::deselect_and_select_at(c, d);
            return;
        default: return;
    }
}

}  // namespace element_tools

}  // namespace interaction
