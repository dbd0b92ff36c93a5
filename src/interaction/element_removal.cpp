// Removing: one click in remove mode, the Delete key on a selection, and clearing the drawing.

#include "interaction/element_tools.hpp"
#include "interaction/hit_order.hpp"
#include "interaction/marker_tools.hpp"

namespace interaction::element_tools {

namespace {

// An index past the end is ignored, so a stale selection does no harm to the list. Elements behind
// the erased one move down by one, which makes indices kept for them point one too far.
template <class T>
void erase_at(std::vector<T>& list, size_t i) {
    if (i < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// Expects hits from remove_hit. Elements held in lists are erased by index, while single elements
// held as optionals are reset.
void remove_element(elements::DrawingState& d, const Hit& hit) {
    switch (hit.kind) {
        case HitKind::Marker:
            switch (hit.marker.kind) {
                case MarkerKind::VerticalZero:
                case MarkerKind::Vertical720:
                    // The two ends of the cycle exist only together.
                    d.vertical_marker_zero_degrees.reset();
                    d.vertical_marker_720_degrees.reset();
                    break;
                case MarkerKind::IntermediateVertical: erase_at(d.intermediate_vertical_markers, hit.marker.index); break;
                case MarkerKind::IntermediateHorizontal:
                    erase_at(d.intermediate_horizontal_markers, hit.marker.index);
                    break;
                case MarkerKind::HorizontalZero: d.horizontal_marker_zero_oscilloscope.reset(); break;
                case MarkerKind::HorizontalAtmospheric: d.horizontal_marker_atmospheric_pressure.reset(); break;
                default: break;  // the fixed-angle list markers cannot be removed one by one
            }
            break;
        case HitKind::ReluctorFirstTooth:
        case HitKind::ReluctorLastTooth:
            // A tooth at either end stands for the whole row.
            d.reluctor_wheel_first_tooth.reset();
            d.reluctor_wheel_last_tooth.reset();
            d.intermediate_reluctor_wheel_markers.clear();
            break;
        case HitKind::ReluctorIntermediate: erase_at(d.intermediate_reluctor_wheel_markers, hit.index); break;
        case HitKind::ArrowBody: erase_at(d.arrows, hit.index); break;
        case HitKind::TextBoxInside: erase_at(d.text_boxes, hit.index); break;
        case HitKind::CircleOutline: erase_at(d.circles, hit.index); break;
        case HitKind::OverlayInside: d.pressure_waveform.reset(); break;
        // End points, edges and the logo are not among remove_hit's steps, so those kinds do not
        // arrive here.
        default: break;
    }
}

}  // namespace

void remove_at(CanvasState& c, PointF d, double time) {
    // Cleared before the snapshot, so that undoing the removal does not bring the hint back with
    // the drawing.
    c.drawing_state.removal_hint.reset();
    // Pushed before the hit test, so a click that meets nothing also adds an undo step; it leaves
    // remove mode as well.
    c.push_undo();
    if (const auto hit = remove_hit(c.drawing_state, d)) remove_element(c.drawing_state, *hit);
    c.active_tool = ActiveTool::None;
    c.clear_hint();
    marker_tools::set_offset_flash(c, time);
}

// Works in two ways: with nothing selected it only enters remove mode, and the next click does the
// removal through remove_at; with a selection it removes that element at once.
void delete_key(CanvasState& c) {
    auto& d = c.drawing_state;
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::None:
            c.active_tool = ActiveTool::RemoveElement;
            c.set_hint("click-the-element-to-remove");
            // Returns early because the lines after the switch would leave remove mode again and
            // wipe the hint just set.
            return;
        case ActiveTool::ArrowSelected:
            c.push_undo();
            if (in.selected_arrow) erase_at(d.arrows, *in.selected_arrow);
            // After the erase the same index would name the next arrow: deleting arrow 1 of three
            // turns the old arrow 2 into arrow 1, which would then appear selected.
            in.selected_arrow.reset();
            break;
        case ActiveTool::TextBoxSelected:
            c.push_undo();
            if (in.selected_text_box) erase_at(d.text_boxes, *in.selected_text_box);
            // Runs after the erase because it drops the index that the erase still needs.
            c.select_text_box(std::nullopt);
            break;
        case ActiveTool::CircleSelected:
            c.push_undo();
            if (in.selected_circle) erase_at(d.circles, *in.selected_circle);
            in.selected_circle.reset();
            break;
        case ActiveTool::OverlaySelected:
            c.push_undo();
            d.pressure_waveform.reset();
            break;
        // Other tools, EditText among them, keep their tool and hint, and no undo step is pushed.
        default: return;
    }
    c.active_tool = ActiveTool::None;
    c.clear_hint();
}

void clear_drawing(CanvasState& c) {
    // Has to come before the assignment, since the whole drawing is replaced and the snapshot is
    // what can bring it back.
    c.push_undo();
    c.drawing_state = elements::DrawingState::empty();
    c.active_tool = ActiveTool::None;
    c.set_hint("tip-buttons");
    // Only raises a request; the flash is not drawn here.
    c.clear_flash_requested = true;
}

}  // namespace interaction::element_tools
