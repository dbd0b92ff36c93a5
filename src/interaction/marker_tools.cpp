/*
 * Moves two families of markers that share one pattern: template markers are held in active_marker
 * as a kind and index, reluctor-wheel markers in reluctor_marker as a number. Hovering puts a
 * marker in hand, start_drag turns that into a drag, and the drag functions write the new position
 * every frame; placement follows the pointer in the same way until a click fixes it. What is held
 * is a name, not a pointer, and it is looked up again on each use, so a name that no longer
 * resolves moves nothing. Each change of a template coordinate or of the 360° offset is followed
 * by reposition_vertical_markers.
 */
#include "interaction/marker_tools.hpp"

#include <algorithm>
#include <cmath>

#include "interaction/indexed_element.hpp"
#include "settings/store.hpp"
#include "util/saturate.hpp"

namespace interaction {

using elements::DrawingState;
using elements::Marker;
using elements::Orientation;
using elements::ReluctorWheelMarker;

namespace input_handler {

// The result points into the drawing itself, so writes through it edit the drawing, and it must
// not be kept across a change to the list it came from.
Marker* find_marker(DrawingState& d, MarkerRef ref) {
    const auto at = [&](std::vector<Marker>& list) { return element_at(list, ref.index); };
    const auto opt = [](std::optional<Marker>& m) -> Marker* { return m ? &*m : nullptr; };
    switch (ref.kind) {
        case MarkerKind::VerticalZero: return opt(d.vertical_marker_zero_degrees);
        case MarkerKind::Vertical720: return opt(d.vertical_marker_720_degrees);
        case MarkerKind::IntermediateVertical: return at(d.intermediate_vertical_markers);
        case MarkerKind::IntermediateHorizontal: return at(d.intermediate_horizontal_markers);
        case MarkerKind::HorizontalZero: return opt(d.horizontal_marker_zero_oscilloscope);
        case MarkerKind::HorizontalAtmospheric: return opt(d.horizontal_marker_atmospheric_pressure);
        case MarkerKind::ListMarker:
            return d.intermediate_vertical_marker_list ? at(*d.intermediate_vertical_marker_list) : nullptr;
        case MarkerKind::Offset360:
        case MarkerKind::None: return nullptr;
    }
    return nullptr;
}

bool sync_marker_enabled() {
    return settings::read([](const settings::Settings& s) { return s.update_gif; });
}

}  // namespace input_handler

namespace marker_tools {

namespace {

// The reluctor-wheel marker `n` names: 0 the first tooth, 1 the last, n >= 2 an intermediate one.
ReluctorWheelMarker* find_reluctor(DrawingState& d, size_t n) {
    if (n == 0) return d.reluctor_wheel_first_tooth ? &*d.reluctor_wheel_first_tooth : nullptr;
    if (n == 1) return d.reluctor_wheel_last_tooth ? &*d.reluctor_wheel_last_tooth : nullptr;
    // Here n is at least 2, so the unsigned subtraction cannot wrap: 2 names entry 0 and 5 names
    // entry 3.
    return element_at(d.intermediate_reluctor_wheel_markers, n - 2);
}

// The engine animation follows an added vertical marker while it is placed or dragged, when the
// setting asks for it: that marker, or null.
const Marker* animated_marker(const CanvasState& c) {
    const MarkerRef am = c.canvas_input.active_marker;
    if (am.kind != MarkerKind::IntermediateVertical || !input_handler::sync_marker_enabled()) return nullptr;
    return element_at(c.drawing_state.intermediate_vertical_markers, am.index);
}

}  // namespace

int32_t axis_value(const Marker& m, PointF d) {
    return to_drawing_coord(m.orientation == Orientation::Horizontal ? d.y : d.x);
}

void follow_pointer(CanvasState& c, PointF d) {
    DrawingState& dr = c.drawing_state;
    if (Marker* m = input_handler::find_marker(dr, c.canvas_input.active_marker)) m->coordinate = axis_value(*m, d);
    // Has to follow the coordinate write, so that the vertical markers are laid out from the new
    // position; the animation copy below is then taken from the finished state.
    dr.reposition_vertical_markers();
    // Only set here, never cleared: a placement of another marker leaves the animation alone.
    if (const Marker* m = animated_marker(c)) dr.animation_marker = *m;
}

void fix_placed(CanvasState& c, double time) {
    // The highlight goes first because the lookup needs active_marker; resetting that earlier
    // would leave the placed marker lit.
    if (Marker* m = input_handler::find_marker(c.drawing_state, c.canvas_input.active_marker)) m->highlighted = false;
    c.canvas_input.active_marker = {};
    c.drawing_state.animation_marker.reset();
    c.active_tool = ActiveTool::None;
    c.clear_hint();
    set_offset_flash(c, time);
}

void follow_pointer_reluctor(CanvasState& c, PointF d) {
    DrawingState& dr = c.drawing_state;
    const auto n = c.canvas_input.reluctor_marker;
    if (!n) return;
    // Both teeth share the single height reluctor_wheel_marker_y, so placing either one moves it
    // for both. Intermediate markers follow the pointer in x only.
    if (*n <= 1) {
        if (ReluctorWheelMarker* tooth = find_reluctor(dr, *n)) tooth->x = to_drawing_coord(d.x);
        dr.reluctor_wheel_marker_y = to_drawing_coord(d.y);
    } else if (ReluctorWheelMarker* m = find_reluctor(dr, *n)) {
        m->x = to_drawing_coord(d.x);
    }
}

void fix_placed_reluctor(CanvasState& c) {
    DrawingState& dr = c.drawing_state;
    // Both teeth lose their highlight whichever was being placed; the lookup below adds the
    // intermediate marker, if one was in hand.
    if (dr.reluctor_wheel_first_tooth) dr.reluctor_wheel_first_tooth->highlighted = false;
    if (dr.reluctor_wheel_last_tooth) dr.reluctor_wheel_last_tooth->highlighted = false;
    if (c.canvas_input.reluctor_marker) {
        if (ReluctorWheelMarker* m = find_reluctor(dr, *c.canvas_input.reluctor_marker)) m->highlighted = false;
    }
    c.canvas_input.reluctor_marker.reset();
    c.active_tool = ActiveTool::None;
    c.clear_hint();
}

void hover(CanvasState& c, const std::optional<Hit>& hit) {
    DrawingState& dr = c.drawing_state;
    // Clearing everything before looking at the hit means that a pointer over empty canvas leaves
    // nothing in hand, and that at most one of the two families is held afterwards.
    dr.clear_highlights();
    c.canvas_input.active_marker = {};
    c.canvas_input.reluctor_marker.reset();
    if (!hit) return;
    switch (hit->kind) {
        case HitKind::Marker: {
            c.canvas_input.active_marker = hit->marker;
            // find_marker gives null for this kind, so the list entry is lit directly, after
            // checking that the list exists and the index is within it.
            if (hit->marker.kind == MarkerKind::Offset360) {
                auto& list = dr.intermediate_vertical_marker_list;
                if (list && hit->marker.index < list->size()) (*list)[hit->marker.index].highlighted = true;
            } else if (Marker* m = input_handler::find_marker(dr, hit->marker)) {
                m->highlighted = true;
            }
            break;
        }
        case HitKind::ReluctorFirstTooth:
        case HitKind::ReluctorLastTooth:
        case HitKind::ReluctorIntermediate: {
            // Converts the hit to the numbering find_reluctor expects: intermediate hit 3 becomes
            // 5, which is turned back into entry 3 there.
            const size_t n = hit->kind == HitKind::ReluctorFirstTooth  ? 0
                             : hit->kind == HitKind::ReluctorLastTooth ? 1
                                                                       : hit->index + 2;
            if (ReluctorWheelMarker* m = find_reluctor(dr, n)) m->highlighted = true;
            c.canvas_input.reluctor_marker = n;
            break;
        }
        default: break;
    }
}

bool start_drag(CanvasState& c) {
    const MarkerKind kind = c.canvas_input.active_marker.kind;
    if (kind != MarkerKind::None && kind != MarkerKind::ListMarker) {
        // The snapshot is taken before the first movement, so one undo step reverts the whole
        // drag.
        c.push_undo();
        c.active_tool = ActiveTool::DragMarker;
        return true;
    }
    if (c.canvas_input.reluctor_marker) {
        c.push_undo();
        // Remembers how far from the shared height the drag began. A press at y 205 with the
        // height at 200 stores 5; drag_reluctor subtracts it, so a pointer at 215 gives 210 and
        // the line does not jump to the pointer.
        c.canvas_input.reluctor_grab_offset = util::saturating_sub(to_drawing_coord(c.canvas_input.drag_origin.y),
                                                                   c.drawing_state.reluctor_wheel_marker_y);
        c.active_tool = ActiveTool::DragReluctorMarker;
        return true;
    }
    return false;
}

void drag(CanvasState& c, PointF d) {
    DrawingState& dr = c.drawing_state;
    const MarkerRef am = c.canvas_input.active_marker;
    if (am.kind == MarkerKind::Offset360) {
        const double x0 = dr.vertical_marker_zero_degrees ? dr.vertical_marker_zero_degrees->coordinate : 0;
        const double x720 = dr.vertical_marker_720_degrees ? dr.vertical_marker_720_degrees->coordinate : 0;
        // The offset is the pointer's distance from the midpoint of the 0° and 720° markers. With
        // those at 100 and 500 the midpoint is 300, and a pointer at 320 gives an offset of 20. An
        // absent marker counts as 0.
        const double centre = x0 + (x720 - x0) * 0.5;
        dr.degree_offset_360 =
            util::saturating_sub(to_drawing_coord(d.x), util::saturating_cast<int32_t>(centre));
        dr.reposition_vertical_markers();
        return;
    }
    if (Marker* m = input_handler::find_marker(dr, am)) m->coordinate = axis_value(*m, d);
    dr.reposition_vertical_markers();
    const Marker* animated = animated_marker(c);
    // Unlike follow_pointer, a drag also clears the animation marker when the dragged one does not
    // drive the animation.
    dr.animation_marker = animated ? std::optional<Marker>(*animated) : std::nullopt;
}

void drag_reluctor(CanvasState& c, PointF d) {
    DrawingState& dr = c.drawing_state;
    const auto n = c.canvas_input.reluctor_marker;
    if (!n) return;
    if (ReluctorWheelMarker* m = find_reluctor(dr, *n)) m->x = to_drawing_coord(d.x);
    if (*n <= 1) {
        dr.reluctor_wheel_marker_y =
            util::saturating_sub(to_drawing_coord(d.y), c.canvas_input.reluctor_grab_offset);
    }
}

void set_offset_flash(CanvasState& c, double time) {
    if (c.drawing_state.degree_offset_360 != 0) {
        c.offset_flash_started = time;
    } else {
        // A zero offset also cancels a flash started by an earlier action.
        c.offset_flash_started.reset();
    }
}

}  // namespace marker_tools

namespace input_handler {

void nudge_marker_label(CanvasState& c, int32_t step) {
    DrawingState& dr = c.drawing_state;
    if (Marker* m = find_marker(dr, c.canvas_input.active_marker)) {
        m->label_offset = util::saturating_add(m->label_offset, step);
    }
    if (c.canvas_input.reluctor_marker) {
        if (ReluctorWheelMarker* m = marker_tools::find_reluctor(dr, *c.canvas_input.reluctor_marker)) {
            // The sum saturates before it is clamped, so it cannot wrap past the range. A step of
            // 3 from 9 gives 12 and stays at 9; a step of -3 from -39 gives -42 and stops at -40.
            // Template marker labels above have no such range.
            m->label_offset = std::clamp(util::saturating_add(m->label_offset, step), -40, 9);
        }
    }
}

}  // namespace input_handler

}  // namespace interaction
