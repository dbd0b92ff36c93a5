// The canvas input handler's entry: the stages of one frame, in their fixed order.

#include "interaction/input_handler.hpp"

#include "interaction/element_tools.hpp"
#include "interaction/hover_stage.hpp"
#include "interaction/keyboard_stage.hpp"
#include "interaction/marker_tools.hpp"
#include "interaction/text_editing_input.hpp"

namespace interaction::input_handler {

namespace {

// Within this distance of the window's border the window's own resize cursors stay.
constexpr float kWindowBorderBand = 8.0f;

void start_drag(CanvasState& c, PointF origin) {
    c.canvas_input.drag_origin = origin;
    switch (c.active_tool) {
        case ActiveTool::None:
            if (!marker_tools::start_drag(c)) element_tools::start_drag_in_none(c, origin);
            break;
        case ActiveTool::ArrowSelected:
        case ActiveTool::TextBoxSelected:
        case ActiveTool::CircleSelected:
        case ActiveTool::OverlaySelected: element_tools::start_drag_in_selection(c, origin); break;
        case ActiveTool::EditText:
            // A press on an edge resizes the box; inside the edited box it selects text.
            if (!element_tools::start_drag_in_selection(c, origin)) text_editing::start_selection_drag(c, origin);
            break;
        case ActiveTool::InsertCircle: element_tools::start_circle(c, origin); break;
        case ActiveTool::PlaceMarker:
        case ActiveTool::PlaceReluctorMarker:
            // Dragging the marker in hand and dropping it places it: the drag's end ends the
            // placement, and a later click no longer moves it.
            (void)marker_tools::start_drag(c);
            break;
        default: break;
    }
}

void drag(CanvasState& c, PointF d) {
    const PointF origin = c.canvas_input.drag_origin;
    switch (c.active_tool) {
        case ActiveTool::DragMarker: marker_tools::drag(c, d); break;
        case ActiveTool::DragReluctorMarker: marker_tools::drag_reluctor(c, d); break;
        case ActiveTool::DragLogo: element_tools::drag_logo(c, d); break;
        case ActiveTool::SelectText: text_editing::drag_selection(c, d); break;
        default: element_tools::drag(c, d, {d.x - origin.x, d.y - origin.y}); break;
    }
}

// The tool a drag returns to when it began in a selected state or in text editing.
std::optional<ActiveTool> resumed_tool(CanvasInputState& in, ActiveTool t) {
    if (((t == ActiveTool::ResizeTextBoxRight || t == ActiveTool::ResizeTextBoxLeft) && in.resume_editing) ||
        t == ActiveTool::SelectText) {
        in.resume_editing = false;
        return ActiveTool::EditText;
    }
    const std::pair<bool*, ActiveTool> flags[] = {
        {&in.resume_circle_selected, ActiveTool::CircleSelected},
        {&in.resume_arrow_selected, ActiveTool::ArrowSelected},
        {&in.resume_overlay_selected, ActiveTool::OverlaySelected},
        {&in.resume_text_selected, ActiveTool::TextBoxSelected},
    };
    for (auto [flag, tool] : flags) {
        if (*flag) {
            *flag = false;
            return tool;
        }
    }
    return std::nullopt;
}

// The tool a drag ends in when it did not resume a previous state.
std::optional<ActiveTool> finished_tool(ActiveTool t) {
    switch (t) {
        case ActiveTool::DrawCircle:
        case ActiveTool::MoveCircle: return ActiveTool::CircleSelected;
        case ActiveTool::DragMarker:
        case ActiveTool::DragReluctorMarker:
        case ActiveTool::DragLogo: return ActiveTool::None;
        case ActiveTool::MoveArrow:
        case ActiveTool::DragArrowEnd:
        case ActiveTool::DragArrowStart: return ActiveTool::ArrowSelected;
        case ActiveTool::MoveTextBox:
        case ActiveTool::ResizeTextBoxRight:
        case ActiveTool::ResizeTextBoxLeft: return ActiveTool::TextBoxSelected;
        case ActiveTool::MoveOverlay: return ActiveTool::OverlaySelected;
        default:
            if (is_circle_resize(t)) return ActiveTool::CircleSelected;
            if (is_overlay_resize(t)) return ActiveTool::OverlaySelected;
            return std::nullopt;
    }
}

void end_drag(CanvasState& c, double time, CanvasFrameOutput& out) {
    c.drawing_state.animation_marker.reset();
    c.canvas_input.new_selection_generation();
    const ActiveTool t = c.active_tool;
    if (const auto resumed = resumed_tool(c.canvas_input, t)) {
        c.active_tool = *resumed;  // the status hint stays
        return;
    }
    const auto finished = finished_tool(t);
    if (!finished) return;
    c.active_tool = *finished;
    c.clear_hint();
    if (t == ActiveTool::DragMarker) marker_tools::set_offset_flash(c, time);
    if (t == ActiveTool::DragLogo) out.save_settings = true;
}

void click(CanvasState& c, PointF d, const CanvasInput& in) {
    switch (c.active_tool) {
        case ActiveTool::None: select_at_point(c, d); break;
        case ActiveTool::RemoveElement: element_tools::remove_at(c, d, in.time); break;
        case ActiveTool::PlaceMarker: marker_tools::fix_placed(c, in.time); break;
        case ActiveTool::PlaceReluctorMarker: marker_tools::fix_placed_reluctor(c); break;
        case ActiveTool::PlaceArrow: element_tools::fix_placed_arrow(c); break;
        case ActiveTool::PlaceTextBox: element_tools::fix_placed_text_box(c); break;
        case ActiveTool::ArrowSelected:
        case ActiveTool::TextBoxSelected:
        case ActiveTool::CircleSelected:
        case ActiveTool::OverlaySelected: element_tools::click_in_selection(c, d); break;
        case ActiveTool::EditText: text_editing::click(c, d, in.modifiers.shift); break;
        default: break;  // a drag in progress ignores clicks
    }
}

bool near_window_border(const CanvasInput& in) {
    if (!in.pointer) return false;
    const PointF p = *in.pointer;
    return p.x < kWindowBorderBand || p.y < kWindowBorderBand || p.x > in.window_size.x - kWindowBorderBand ||
           p.y > in.window_size.y - kWindowBorderBand;
}

}  // namespace

CanvasFrameOutput handle_canvas_input(CanvasState& c, const CanvasInput& in, const RectF& canvas_rect,
                                      const CanvasFrameEnv& env) {
    CanvasFrameOutput out;
    // 1. The canvas as one interactive rectangle.
    const CanvasResponse resp = c.pointer.update(in, round_to_32nds(canvas_rect));
    // 2. A locked canvas takes no input at all.
    if (c.canvas_locked) return out;
    // 3. The pointer, while over the canvas (or holding it in a drag).
    const std::optional<PointF> pointer = resp.hovered ? resp.hover_pos : std::nullopt;
    // 4. The caret blinks while a box is edited.
    if (c.active_tool == ActiveTool::EditText || c.active_tool == ActiveTool::SelectText) {
        c.canvas_input.caret_clock += in.delta_time;
        out.repaint_after = kCaretRepaintSeconds;
    }
    // 5. Keys and clipboard events.
    handle_element_tools(c, in, env, out);
    // 6. The wheel moves the label of the marker in hand; scrolling up moves it up or left.
    if (!in.pointer_over_floating_layer && in.wheel_y != 0.0f) nudge_marker_label(c, in.wheel_y > 0.0f ? -3 : 3);
    // 7. Everything else needs the pointer. Without it (the pointer left the window, or a window
    // in front of the canvas has it) no element is hovered any more.
    if (!pointer) {
        hover_stage::track_nothing(c);
        return out;
    }
    // 8. The pointer in drawing coordinates.
    const PointF d = c.to_drawing(*pointer);
    // 9. A double click belongs to text editing and ends the frame's pointer handling.
    if (resp.clicked && resp.double_clicked) {
        text_editing::double_click(c, d);
        return out;
    }
    // 10.-12. Drag start, every dragged frame, drag end.
    if (resp.drag_started) start_drag(c, c.to_drawing(resp.press_origin));
    if (resp.dragged) drag(c, d);
    if (resp.drag_stopped) end_drag(c, in.time, out);
    // 13. Click.
    if (resp.clicked) click(c, d, in);
    // 14. Hover: what follows the pointer, highlights, the cursor.
    const CursorShape cursor = hover_stage::hover(c, d);
    // 15. Hovered elements, in every tool.
    hover_stage::track(c, d);
    // 16. The cursor, unless the window's border is close.
    if (!near_window_border(in)) out.cursor = cursor;
    return out;
}

}  // namespace interaction::input_handler
