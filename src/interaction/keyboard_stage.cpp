#include "interaction/keyboard_stage.hpp"

#include "interaction/element_tools.hpp"
#include "interaction/marker_tools.hpp"
#include "interaction/text_history.hpp"

namespace interaction::input_handler {

namespace {

constexpr int32_t kLabelStep = 3;

void undo_redo(CanvasState& c, const CanvasInput& in) {
    const bool undo = press_with(in, Key::Z, true, false);
    const bool redo = press_with(in, Key::Z, true, true) || press_with(in, Key::Y, true);
    if (c.active_tool == ActiveTool::None) {
        if (undo) c.undo();
        if (redo) c.redo();
    } else if (c.active_tool == ActiveTool::EditText) {
        auto& boxes = c.drawing_state.text_boxes;
        const auto edited = c.canvas_input.selected_text_box;
        if (undo && text_undo(c.text_history, boxes, edited)) c.canvas_input.caret_clock = 0.0;
        if (redo && text_redo(c.text_history, boxes, edited)) c.canvas_input.caret_clock = 0.0;
    }
}

void escape(CanvasState& c, const CanvasFrameEnv& env, CanvasFrameOutput& out) {
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::None:
            if (env.video_background_active) out.close_video = true;
            return;
        case ActiveTool::RemoveElement:
        case ActiveTool::PlaceMarker:
        case ActiveTool::PlaceReluctorMarker:
        case ActiveTool::PlaceArrow:
        case ActiveTool::PlaceTextBox:
        case ActiveTool::InsertCircle:
        case ActiveTool::OverlaySelected: break;  // what was being placed stays where it is
        case ActiveTool::ArrowSelected: in.selected_arrow.reset(); break;
        case ActiveTool::TextBoxSelected: c.select_text_box(std::nullopt); break;
        case ActiveTool::CircleSelected: in.selected_circle.reset(); break;
        case ActiveTool::EditText: finish_text_editing(c); return;
        default: return;  // a drag in progress ignores Escape
    }
    c.active_tool = ActiveTool::None;
    c.clear_hint();
}

bool is_horizontal(MarkerKind k) {
    return k == MarkerKind::IntermediateHorizontal || k == MarkerKind::HorizontalZero ||
           k == MarkerKind::HorizontalAtmospheric;
}

void arrow_keys(CanvasState& c, const CanvasInput& in, const CanvasFrameEnv& env, CanvasFrameOutput& out) {
    const bool video_keys = c.active_tool == ActiveTool::None && env.video_background_active;
    if (c.active_tool != ActiveTool::EditText || in.widget_has_keyboard_focus) {
        if (any_press(in, Key::ArrowUp)) nudge_marker_label(c, -kLabelStep);
        if (any_press(in, Key::ArrowDown)) nudge_marker_label(c, kLabelStep);
        if (is_horizontal(c.canvas_input.active_marker.kind) && !video_keys) {
            if (any_press(in, Key::ArrowLeft)) nudge_marker_label(c, -kLabelStep);
            if (any_press(in, Key::ArrowRight)) nudge_marker_label(c, kLabelStep);
        }
    }
    if (video_keys && env.video_player) {
        const auto [current, count] = *env.video_player;
        if (any_press(in, Key::ArrowLeft) && current > 0) out.seek_video_frame = current - 1;
        if (any_press(in, Key::ArrowRight) && count > 0 && current < count - 1) out.seek_video_frame = current + 1;
    }
}

bool pastes_on_ctrl_v(ActiveTool t) {
    return t == ActiveTool::None || t == ActiveTool::ArrowSelected || t == ActiveTool::TextBoxSelected ||
           t == ActiveTool::CircleSelected;
}

}  // namespace

std::optional<text_editing::VerticalMove> handle_element_tools(CanvasState& c, const CanvasInput& in,
                                                               const CanvasFrameEnv& env, CanvasFrameOutput& out) {
    undo_redo(c, in);

    std::optional<text_editing::VerticalMove> vertical;
    if (c.active_tool == ActiveTool::EditText) {
        vertical = text_editing::route_keys(c, in, out.clipboard_text);
        if (any_press(in, Key::Escape)) finish_text_editing(c);
    } else {
        if (any_press(in, Key::Escape)) escape(c, env, out);
        if (press_with(in, Key::Delete, false)) element_tools::delete_key(c);
        if (press_with(in, Key::Delete, true) && c.active_tool == ActiveTool::None) element_tools::clear_drawing(c);
        if (any_press(in, Key::F1) && c.active_tool == ActiveTool::None) out.about_requested = true;
        if (in.copy && element_tools::copy_selection(c)) {
            // The system clipboard gets a space: what was copied is an element, not text.
            out.clipboard_text.emplace(1, ' ');
        }
        const bool paste_event = in.paste.has_value() && !element_tools::is_dragging_tool(c.active_tool);
        const bool paste_key = press_with(in, Key::V, true) && pastes_on_ctrl_v(c.active_tool);
        if (paste_event || paste_key) element_tools::paste(c);
    }
    arrow_keys(c, in, env, out);
    return vertical;
}

void finish_text_editing(CanvasState& c) {
    c.text_history.clear();
    auto& boxes = c.drawing_state.text_boxes;
    const auto i = c.canvas_input.selected_text_box;
    if (!i) {
        c.active_tool = ActiveTool::None;
    } else if (*i >= boxes.size()) {
        c.active_tool = ActiveTool::TextBoxSelected;
    } else if (boxes[*i].text.empty()) {
        // A box left empty is not kept.
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(*i));
        c.select_text_box(std::nullopt);
        c.active_tool = ActiveTool::None;
    } else {
        elements::TextBox& b = boxes[*i];
        b.highlighted = false;
        b.editing = false;
        b.cursor = 0;
        b.selection_anchor.reset();
        c.active_tool = ActiveTool::TextBoxSelected;
    }
    c.clear_hint();
}

}  // namespace interaction::input_handler
