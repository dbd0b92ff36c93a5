/*
 * Applies a frame's events in one loop and reads the active tool afresh for each, so an Escape
 * that drops a tool changes what the next key of the same frame means. In EditText an event goes
 * whole to the text editing model; under other tools it runs through a row of independent tests.
 * Edits act on the canvas state at once, while video, clipboard and About requests are only
 * recorded in the output.
 */
#include "interaction/keyboard_stage.hpp"

#include "interaction/element_tools.hpp"
#include "interaction/marker_tools.hpp"
#include "interaction/text_editing_input.hpp"

namespace interaction::input_handler {

namespace {

constexpr int32_t kLabelStep = 3;

// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z with no tool active.
void undo_redo(CanvasState& c, const InputEvent& e) {
    // Other tools can hold indices into the drawing, which an undo step would swap out under them.
    if (c.active_tool != ActiveTool::None) return;
    if (e.is_press(Key::Z, true, false)) c.undo();
    if (e.is_press(Key::Z, true, true) || e.is_press(Key::Y, true)) c.redo();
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
        // finish_text_editing picks the next tool itself, TextBoxSelected for a box with text, so
        // the shared tail below must not run and overwrite it with None.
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

void arrow_keys(CanvasState& c, const InputEvent& e, const CanvasFrameEnv& env, CanvasFrameOutput& out) {
    if (e.kind != InputEvent::Kind::Key) return;
    // Hovering leaves a marker in hand even in None. With a video backdrop, Left and Right then
    // belong to the video alone, while Up and Down still nudge the label.
    const bool video_keys = c.active_tool == ActiveTool::None && env.video_background_active;
    if (e.key == Key::ArrowUp) nudge_marker_label(c, -kLabelStep);
    if (e.key == Key::ArrowDown) nudge_marker_label(c, kLabelStep);
    if (is_horizontal(c.canvas_input.active_marker.kind) && !video_keys) {
        if (e.key == Key::ArrowLeft) nudge_marker_label(c, -kLabelStep);
        if (e.key == Key::ArrowRight) nudge_marker_label(c, kLabelStep);
    }
    if (video_keys && env.video_player) {
        const auto [current, count] = *env.video_player;
        if (e.key == Key::ArrowLeft && current > 0) out.seek_video_frame = current - 1;
        // Testing count first matters: count - 1 is unsigned and would wrap at 0. With 10 frames
        // the last is 9, so Right at 8 asks for 9 and Right at 9 asks for nothing.
        if (e.key == Key::ArrowRight && count > 0 && current < count - 1) out.seek_video_frame = current + 1;
    }
}

bool pastes_on_ctrl_v(ActiveTool t) {
    return t == ActiveTool::None || t == ActiveTool::ArrowSelected || t == ActiveTool::TextBoxSelected ||
           t == ActiveTool::CircleSelected;
}

}  // namespace

void handle_element_tools(CanvasState& c, const CanvasInput& in, const CanvasFrameEnv& env, CanvasFrameOutput& out) {
    for (const InputEvent& e : in.events) {
        // Must come before the focus test below: route_event receives the focus flag and decides
        // for itself which keys still reach the edited box.
        if (c.active_tool == ActiveTool::EditText) {
            text_editing::route_event(c, e, in.widget_has_keyboard_focus, out.clipboard_text);
            continue;
        }
        // The keys of a text field of the interface are not the canvas's.
        if (in.widget_has_keyboard_focus) continue;
        undo_redo(c, e);
        if (e.is_press(Key::Escape)) escape(c, env, out);
        if (e.is_press(Key::Delete, false)) element_tools::delete_key(c);
        if (e.is_press(Key::Delete, true) && c.active_tool == ActiveTool::None) element_tools::clear_drawing(c);
        if (e.is_press(Key::F1) && c.active_tool == ActiveTool::None) out.about_requested = true;
        if (e.kind == InputEvent::Kind::Copy && element_tools::copy_selection(c)) {
            // The system clipboard gets a space: what was copied is an element, not text.
            out.clipboard_text.emplace(1, ' ');
        }
        // The paste event is refused only during a drag, whereas Ctrl+V works just in None and
        // with an arrow, text box or circle selected. Joining both in one condition keeps a single
        // event from pasting twice.
        const bool paste_event = e.kind == InputEvent::Kind::Paste && !element_tools::is_dragging_tool(c.active_tool);
        const bool paste_key = e.is_press(Key::V, true) && pastes_on_ctrl_v(c.active_tool);
        if (paste_event || paste_key) element_tools::paste(c);
        arrow_keys(c, e, env, out);
    }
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
        // The erase shifts later boxes down: with box 1 of three gone, the former box 2 sits at
        // index 1. Keeping the old index would select that neighbour.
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
