/*
 * Answers which marker, tooth, arrow, text box, circle, overlay or logo lies at a drawing point,
 * by plain distance and range checks in single-precision floats. Most queries over a list hand
 * first_index a small predicate that captures the point; circle_edge_at runs its own loop because
 * it must report the side as well as the index. Optional elements are checked for presence before
 * they are read. Nothing here changes the drawing or keeps state between calls, so a returned
 * index describes the list only as it stands at the call.
 */
#include "interaction/hit_test.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace interaction {

namespace {

// Coordinates become floats before any arithmetic, so a sum such as x + width cannot overflow an
// int32_t. Beyond 16777216 a float no longer holds every whole number, so far-out coordinates are
// rounded.
float f(int32_t v) { return static_cast<float>(v); }

// Only the coordinate across the marker's line counts, so the marker is hit anywhere along its
// length: a vertical marker at 100 is hit at p.x = 107.5 but not at 108, whatever p.y is.
bool near_marker(const elements::Marker& m, PointF p) {
    const float axis = m.orientation == elements::Orientation::Horizontal ? p.y : p.x;
    return std::fabs(axis - f(m.coordinate)) < kMarkerTolerance;
}

bool near_x(int32_t x, PointF p) { return std::fabs(f(x) - p.x) < kMarkerTolerance; }

template <class T, class Pred>
std::optional<size_t> first_index(const std::vector<T>& list, Pred pred) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (pred(list[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// The vertical band of a text box's edges.
bool in_edge_band(const elements::TextBox& b, PointF p) {
    const float top = f(b.y);
    // A low box still gets a grip of 1.5 font sizes: with y = 100, height 20 and font_size 20 the
    // reach is max(20, 30) = 30, so the band runs from 85 to 130.
    const float reach = std::max(text_box_height(b), 1.5f * static_cast<float>(b.font_size));
    return top - kTextBoxBandAbove <= p.y && p.y <= top + reach;
}

}  // namespace

namespace input_handler {

MarkerRef marker_at(const elements::DrawingState& d, PointF p) {
    if (d.vertical_marker_zero_degrees && near_marker(*d.vertical_marker_zero_degrees, p)) {
        return {MarkerKind::VerticalZero, 0};
    }
    if (d.vertical_marker_720_degrees && near_marker(*d.vertical_marker_720_degrees, p)) {
        return {MarkerKind::Vertical720, 0};
    }
    const auto near = [p](const elements::Marker& m) { return near_marker(m, p); };
    // The index counts within the list that the kind names, so the two parts of a MarkerRef must
    // be read together.
    if (auto i = first_index(d.intermediate_vertical_markers, near)) {
        return {MarkerKind::IntermediateVertical, static_cast<uint32_t>(*i)};
    }
    if (auto i = first_index(d.intermediate_horizontal_markers, near)) {
        return {MarkerKind::IntermediateHorizontal, static_cast<uint32_t>(*i)};
    }
    if (d.horizontal_marker_zero_oscilloscope && near_marker(*d.horizontal_marker_zero_oscilloscope, p)) {
        return {MarkerKind::HorizontalZero, 0};
    }
    if (d.horizontal_marker_atmospheric_pressure && near_marker(*d.horizontal_marker_atmospheric_pressure, p)) {
        return {MarkerKind::HorizontalAtmospheric, 0};
    }
    if (d.intermediate_vertical_marker_list) {
        const auto& list = *d.intermediate_vertical_marker_list;
        if (auto i = first_index(list, near)) {
            // Both kinds index the same list. With entries at 180 and 360 degrees, a hit on the
            // second gives {Offset360, 1}, not {Offset360, 0}.
            const MarkerKind kind = list[*i].degrees == 360 ? MarkerKind::Offset360 : MarkerKind::ListMarker;
            return {kind, static_cast<uint32_t>(*i)};
        }
    }
    return {};
}

}  // namespace input_handler

std::optional<ReluctorTooth> reluctor_tooth_at(const elements::DrawingState& d, PointF p) {
    if (d.reluctor_wheel_first_tooth && near_x(d.reluctor_wheel_first_tooth->x, p)) {
        return ReluctorTooth::First;
    }
    // Reached only when the first tooth misses, so close teeth are not compared by distance: with
    // teeth at 100 and 110 the first wins up to p.x = 108, where the last takes over.
    if (d.reluctor_wheel_last_tooth && near_x(d.reluctor_wheel_last_tooth->x, p)) {
        return ReluctorTooth::Last;
    }
    return std::nullopt;
}

std::optional<size_t> reluctor_intermediate_at(const elements::DrawingState& d, PointF p) {
    return first_index(d.intermediate_reluctor_wheel_markers,
                       [p](const elements::ReluctorWheelMarker& m) { return near_x(m.x, p); });
}

std::optional<size_t> arrow_end_at(const std::vector<elements::Arrow>& arrows, PointF p) {
    return first_index(arrows, [p](const elements::Arrow& a) {
        return distance(p, {f(a.x2), f(a.y2)}) < kArrowPointTolerance;
    });
}

std::optional<size_t> arrow_start_at(const std::vector<elements::Arrow>& arrows, PointF p) {
    return first_index(arrows, [p](const elements::Arrow& a) {
        return distance(p, {f(a.x1), f(a.y1)}) < kArrowPointTolerance;
    });
}

std::optional<size_t> arrow_body_at(const std::vector<elements::Arrow>& arrows, PointF p) {
    return first_index(arrows, [p](const elements::Arrow& a) {
        // Close to an arrow's tip this test and the end-point tests can both succeed, so a caller
        // that tells them apart must ask for the end points first.
        return distance_to_segment(p, {f(a.x1), f(a.y1)}, {f(a.x2), f(a.y2)}) < kArrowBodyTolerance;
    });
}

std::optional<size_t> text_box_left_edge_at(const std::vector<elements::TextBox>& boxes, PointF p) {
    return first_index(boxes, [p](const elements::TextBox& b) {
        return std::fabs(p.x - f(b.x)) < kEdgeTolerance && in_edge_band(b, p);
    });
}

std::optional<size_t> text_box_right_edge_at(const std::vector<elements::TextBox>& boxes, PointF p) {
    return first_index(boxes, [p](const elements::TextBox& b) {
        // With x = 50 and line_width 200 the edge lies at 254 and is hit strictly between 246 and
        // 262, which overlaps the inside of the box up to 250.
        const float right = f(b.x) + f(b.line_width) + kTextBoxRightEdgeGap;
        return std::fabs(p.x - right) < kEdgeTolerance && in_edge_band(b, p);
    });
}

std::optional<size_t> text_box_inside_at(const std::vector<elements::TextBox>& boxes, PointF p) {
    return first_index(boxes, [p](const elements::TextBox& b) {
        const float x = f(b.x);
        const float y = f(b.y);
        // This uses the real text height, not the edge band, so a point beside the lower part of a
        // low box's grip may lie on an edge without being inside.
        return x <= p.x && p.x <= x + f(b.line_width) && y <= p.y && p.y <= y + text_box_height(b);
    });
}

std::optional<CircleEdgeHit> circle_edge_at(const std::vector<elements::Circle>& circles, PointF p) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < circles.size(); ++i) {
        const auto& c = circles[i];
        // The smallest int32_t has no positive counterpart, so negating it would overflow. Other
        // negative sizes go on to circle_box.
        if (c.width == 0 || c.height == 0 || c.width == kMin || c.height == kMin) {
            continue;
        }
        const CircleBox b = circle_box(c);
        const float right = b.left + b.width;
        const float bottom = b.top + b.height;
        const bool in_y_band = b.top - kEdgeTolerance <= p.y && p.y <= bottom + kEdgeTolerance;
        const bool in_x_band = b.left - kEdgeTolerance <= p.x && p.x <= right + kEdgeTolerance;
        // The sides come before top and bottom, so a corner counts as a side: for a box from (0,
        // 0) to (100, 100), the point (98, 98) meets both conditions and gives Right.
        if (std::fabs(p.x - right) < kEdgeTolerance && in_y_band) {
            return CircleEdgeHit{i, Edge::Right};
        }
        if (std::fabs(p.x - b.left) < kEdgeTolerance && in_y_band) {
            return CircleEdgeHit{i, Edge::Left};
        }
        if (in_x_band && std::fabs(p.y - b.top) < kEdgeTolerance) {
            return CircleEdgeHit{i, Edge::Top};
        }
        if (in_x_band && std::fabs(p.y - bottom) < kEdgeTolerance) {
            return CircleEdgeHit{i, Edge::Bottom};
        }
    }
    return std::nullopt;
}

std::optional<size_t> circle_outline_at(const std::vector<elements::Circle>& circles, PointF p) {
    return first_index(circles, [p](const elements::Circle& c) {
        const CircleBox b = circle_box(c);
        // Written as a negated comparison so that a NaN size is rejected too; the divisions by the
        // radii below need a box with real extent.
        if (!(b.width > 0.0f) || !(b.height > 0.0f)) {
            return false;
        }
        const PointF centre = b.centre();
        const float rx = b.rx();
        const float ry = b.ry();
        // Dividing by the radii turns the ellipse into a unit circle; the smaller radius then
        // scales the deviation back. With rx = 100 and ry = 50, a point 20 to the right of the
        // ellipse has radius 1.2 and measures 50 * 0.2 = 10, a hit. The tolerance is thus wider
        // along the longer axis.
        const float nx = (p.x - centre.x) / rx;
        const float ny = (p.y - centre.y) / ry;
        const float off = std::fabs(std::sqrt(nx * nx + ny * ny) - 1.0f);
        return std::min(rx, ry) * off < kCircleOutlineTolerance;
    });
}

std::optional<Edge> overlay_edge_at(const std::optional<elements::PressureWaveformOverlays>& o, PointF p) {
    if (!o) {
        return std::nullopt;
    }
    const float x = f(o->x);
    const float y = f(o->y);
    const float r = x + f(o->w);
    const float b = y + f(o->h);
    const bool in_y = y <= p.y && p.y <= b;
    const bool in_x = x <= p.x && p.x <= r;
    // The in_y and in_x checks cut off the round ends of a segment distance, so a point diagonally
    // outside a corner hits nothing. Just inside a corner, the vertical side wins.
    if (in_y && distance_to_segment(p, {r, y}, {r, b}) < kEdgeTolerance) {
        return Edge::Right;
    }
    if (in_y && distance_to_segment(p, {x, y}, {x, b}) < kEdgeTolerance) {
        return Edge::Left;
    }
    if (in_x && distance_to_segment(p, {x, y}, {r, y}) < kEdgeTolerance) {
        return Edge::Top;
    }
    if (in_x && distance_to_segment(p, {x, b}, {r, b}) < kEdgeTolerance) {
        return Edge::Bottom;
    }
    return std::nullopt;
}

bool overlay_inside(const std::optional<elements::PressureWaveformOverlays>& o, PointF p) {
    if (!o) {
        return false;
    }
    const float x = f(o->x);
    const float y = f(o->y);
    return x <= p.x && p.x <= x + f(o->w) && y <= p.y && p.y <= y + f(o->h);
}

bool logo_inside(const std::optional<RectF>& logo, PointF p) {
    return logo && logo->min.x <= p.x && p.x <= logo->max.x && logo->min.y <= p.y && p.y <= logo->max.y;
}

}  // namespace interaction
