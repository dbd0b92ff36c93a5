/*
 * Decides which element a pointer position means when several overlap. Small adapter functions
 * with one common signature wrap the hit tests and turn their differing results into a Hit; each
 * pointer action has a table of these adapters, and first_hit walks the table until one answers.
 * Priority is therefore just the order of a table, and an element kind left out of it cannot be
 * hit by that action. Hover tracking stands apart: it asks the families independently instead of
 * stopping at the first.
 */
#include "interaction/hit_order.hpp"

namespace interaction {

namespace {

// One family's test, as a step of an ordered search.
using Step = std::optional<Hit> (*)(const elements::DrawingState&, PointF, const std::optional<RectF>&);

// Fields other than kind and index keep their defaults, so a reader of a Hit has to look at kind
// before trusting edge or marker.
std::optional<Hit> indexed(HitKind kind, std::optional<size_t> i) {
    if (!i) {
        return std::nullopt;
    }
    Hit h;
    h.kind = kind;
    h.index = *i;
    return h;
}

std::optional<Hit> marker(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    const MarkerRef m = input_handler::marker_at(d, p);
    // marker_at reports a miss through MarkerKind::None rather than an empty optional, so it is
    // translated here; otherwise the search would stop at this step every time.
    if (m.kind == MarkerKind::None) {
        return std::nullopt;
    }
    Hit h;
    h.kind = HitKind::Marker;
    h.marker = m;
    return h;
}

std::optional<Hit> reluctor_tooth(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    const auto t = reluctor_tooth_at(d, p);
    if (!t) {
        return std::nullopt;
    }
    Hit h;
    // Whatever is not First is taken as the last tooth, so a further ReluctorTooth value would
    // need its own branch.
    h.kind = *t == ReluctorTooth::First ? HitKind::ReluctorFirstTooth : HitKind::ReluctorLastTooth;
    return h;
}

std::optional<Hit> reluctor_intermediate(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::ReluctorIntermediate, reluctor_intermediate_at(d, p));
}

std::optional<Hit> arrow_end(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::ArrowEnd, arrow_end_at(d.arrows, p));
}

std::optional<Hit> arrow_start(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::ArrowStart, arrow_start_at(d.arrows, p));
}

std::optional<Hit> arrow_body(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::ArrowBody, arrow_body_at(d.arrows, p));
}

std::optional<Hit> box_right(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::TextBoxRightEdge, text_box_right_edge_at(d.text_boxes, p));
}

std::optional<Hit> box_left(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::TextBoxLeftEdge, text_box_left_edge_at(d.text_boxes, p));
}

std::optional<Hit> box_inside(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::TextBoxInside, text_box_inside_at(d.text_boxes, p));
}

std::optional<Hit> circle_edge(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    const auto e = circle_edge_at(d.circles, p);
    if (!e) {
        return std::nullopt;
    }
    Hit h;
    h.kind = HitKind::CircleEdge;
    // Both fields are needed to resize: the index picks the circle and the edge picks the tool,
    // which is why this does not go through indexed.
    h.index = e->index;
    h.edge = e->edge;
    return h;
}

std::optional<Hit> circle_outline(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    return indexed(HitKind::CircleOutline, circle_outline_at(d.circles, p));
}

std::optional<Hit> overlay_edge(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    const auto e = overlay_edge_at(d.pressure_waveform, p);
    if (!e) {
        return std::nullopt;
    }
    Hit h;
    h.kind = HitKind::OverlayEdge;
    // The index stays 0 and has no meaning, as there is one overlay at most.
    h.edge = *e;
    return h;
}

std::optional<Hit> overlay_in(const elements::DrawingState& d, PointF p, const std::optional<RectF>&) {
    if (!overlay_inside(d.pressure_waveform, p)) {
        return std::nullopt;
    }
    Hit h;
    h.kind = HitKind::OverlayInside;
    return h;
}

// The one step that reads the logo rectangle; the others accept it unnamed so that they all fit
// the Step type.
std::optional<Hit> logo(const elements::DrawingState&, PointF p, const std::optional<RectF>& rect) {
    if (!logo_inside(rect, p)) {
        return std::nullopt;
    }
    Hit h;
    h.kind = HitKind::Logo;
    return h;
}

// N is deduced from the table, so a step can be added without touching a count. Later steps are
// not run after a hit: a point on an arrow's end inside a text box returns ArrowEnd and the box is
// never asked.
template <size_t N>
std::optional<Hit> first_hit(const Step (&steps)[N], const elements::DrawingState& d, PointF p,
                             const std::optional<RectF>& logo_rect) {
    for (Step s : steps) {
        if (auto h = s(d, p, logo_rect)) {
            return h;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Hit> hover_hit(const elements::DrawingState& d, PointF p, const std::optional<RectF>& logo_rect) {
    // This order is separate from the one for drag starts: here the right edge of a box precedes
    // the left, and the inside of a box precedes the overlay's edges. A change to one table does
    // not carry over to the other.
    static constexpr Step kOrder[] = {marker,      reluctor_tooth, reluctor_intermediate, arrow_end,
                                      arrow_start, arrow_body,     box_right,             box_left,
                                      box_inside,  circle_edge,    circle_outline,        overlay_edge,
                                      overlay_in,  logo};
    return first_hit(kOrder, d, p, logo_rect);
}

std::optional<Hit> drag_start_hit(const elements::DrawingState& d, PointF p,
                                  const std::optional<RectF>& logo_rect) {
    // Within each family the grips come before the body, since a body test placed first could
    // swallow them. The overlay's edges also precede the inside of text boxes, so a box lying
    // across the overlay's border does not block resizing there.
    static constexpr Step kOrder[] = {arrow_end,  arrow_start, arrow_body,     box_left,   box_right, overlay_edge,
                                      box_inside, circle_edge, circle_outline, overlay_in, logo};
    return first_hit(kOrder, d, p, logo_rect);
}

std::optional<Hit> click_select_hit(const elements::DrawingState& d, PointF p) {
    static constexpr Step kOrder[] = {box_inside, circle_outline, arrow_body, overlay_in};
    // An empty logo rectangle is enough because this table has no logo step.
    return first_hit(kOrder, d, p, std::nullopt);
}

std::optional<Hit> remove_hit(const elements::DrawingState& d, PointF p) {
    // Arrow ends and resize edges have no steps here, so a click on an arrow's tip removes it only
    // if arrow_body_at accepts that point.
    static constexpr Step kOrder[] = {marker,     reluctor_tooth, reluctor_intermediate, arrow_body,
                                      box_inside, circle_outline, overlay_in};
    return first_hit(kOrder, d, p, std::nullopt);
}

// Each family is filled in regardless of the others, so a pointer over an arrow that crosses a
// circle sets both, where hover_hit would report one.
HoverTracking hover_tracking(const elements::DrawingState& d, PointF p) {
    HoverTracking t;
    t.arrow = arrow_end_at(d.arrows, p);
    // Each fallback runs only while the field is empty, so the end point of arrow 3 wins over the
    // body of arrow 0.
    if (!t.arrow) t.arrow = arrow_start_at(d.arrows, p);
    if (!t.arrow) t.arrow = arrow_body_at(d.arrows, p);
    t.text_box = text_box_right_edge_at(d.text_boxes, p);
    if (!t.text_box) t.text_box = text_box_left_edge_at(d.text_boxes, p);
    if (!t.text_box) t.text_box = text_box_inside_at(d.text_boxes, p);
    // The edge test returns an index together with an edge, so only the index is taken over; the
    // outline result can be assigned as it is, empty or not.
    if (const auto e = circle_edge_at(d.circles, p)) {
        t.circle = e->index;
    } else {
        t.circle = circle_outline_at(d.circles, p);
    }
    t.overlay = overlay_inside(d.pressure_waveform, p) || overlay_edge_at(d.pressure_waveform, p).has_value();
    return t;
}

}  // namespace interaction
