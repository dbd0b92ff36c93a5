#pragma once
// What lies under a drawing point, one element family at a time. Every test over a list walks it
// from index 0 and returns the first hit, so of overlapping elements the one earlier in its list
// (painted underneath) wins. Comparisons with an edge are inclusive; the tolerances are strict.
// The order in which families are tried depends on the action: hit_order.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "elements/arrow_circle.hpp"
#include "elements/drawing.hpp"
#include "elements/engine.hpp"
#include "elements/markers.hpp"
#include "elements/text_box.hpp"
#include "interaction/geometry.hpp"
#include "interaction/marker_kind.hpp"

namespace interaction {

inline constexpr float kMarkerTolerance = 8.0f;         // template and reluctor-wheel markers
inline constexpr float kArrowPointTolerance = 14.0f;    // an arrow's start or end point
inline constexpr float kArrowBodyTolerance = 8.0f;      // an arrow's segment
inline constexpr float kEdgeTolerance = 8.0f;           // text-box, circle and overlay edges
inline constexpr float kCircleOutlineTolerance = 12.0f;  // the ellipse of a circle
inline constexpr float kTextBoxBandAbove = 15.0f;       // the edge band reaches this far above a box
inline constexpr float kTextBoxRightEdgeGap = 4.0f;     // the right edge lies this far right of the width

// The sides of a circle's box or of the overlay, numbered as the resize tools count them.
enum class Edge : uint8_t { Right = 0, Left = 1, Top = 2, Bottom = 3 };

enum class ReluctorTooth : uint8_t { First, Last };

struct CircleEdgeHit {
    size_t index = 0;
    Edge edge = Edge::Right;

    bool operator==(const CircleEdgeHit&) const = default;
};

namespace input_handler {

// The first template marker whose line lies within 8 of p on the marker's own axis (y for a
// horizontal marker, x otherwise), tried in the order: 0° marker, 720° marker, intermediate
// vertical markers, intermediate horizontal markers, zero-oscilloscope marker, atmospheric
// marker, entries of intermediate_vertical_marker_list (Offset360 for the entry at 360 degrees,
// ListMarker for the others). MarkerKind::None when there is none.
[[nodiscard]] MarkerRef marker_at(const elements::DrawingState& d, PointF p);

}  // namespace input_handler

// The first, then the last reluctor-wheel tooth, when present and within 8 of p.x.
[[nodiscard]] std::optional<ReluctorTooth> reluctor_tooth_at(const elements::DrawingState& d, PointF p);
// The first intermediate reluctor-wheel marker within 8 of p.x: its index in that list.
[[nodiscard]] std::optional<size_t> reluctor_intermediate_at(const elements::DrawingState& d, PointF p);

// The first arrow whose end point (x2, y2) lies within 14 of p.
[[nodiscard]] std::optional<size_t> arrow_end_at(const std::vector<elements::Arrow>& arrows, PointF p);
// The first arrow whose start point (x1, y1) lies within 14 of p.
[[nodiscard]] std::optional<size_t> arrow_start_at(const std::vector<elements::Arrow>& arrows, PointF p);
// The first arrow whose segment lies within 8 of p.
[[nodiscard]] std::optional<size_t> arrow_body_at(const std::vector<elements::Arrow>& arrows, PointF p);

// The first box whose left edge x lies within 8 of p.x, with y - 15 <= p.y <= y + max(h, 1.5 *
// font_size) (h: text_box_height).
[[nodiscard]] std::optional<size_t> text_box_left_edge_at(const std::vector<elements::TextBox>& boxes, PointF p);
// The same with the right edge at x + line_width + 4.
[[nodiscard]] std::optional<size_t> text_box_right_edge_at(const std::vector<elements::TextBox>& boxes, PointF p);
// The first box with x <= p.x <= x + line_width and y <= p.y <= y + h.
[[nodiscard]] std::optional<size_t> text_box_inside_at(const std::vector<elements::TextBox>& boxes, PointF p);

// The first circle with an edge of its box within 8 of p, inside the box widened by 8; within one
// circle the edges are tried right, left, top, bottom. Circles whose width or height is 0 or the
// smallest i32 are skipped.
[[nodiscard]] std::optional<CircleEdgeHit> circle_edge_at(const std::vector<elements::Circle>& circles, PointF p);
// The first circle whose ellipse passes within 12 of p, measured as min(rx, ry) times the distance
// of the normalised radius from 1; circles with no width or no height are skipped.
[[nodiscard]] std::optional<size_t> circle_outline_at(const std::vector<elements::Circle>& circles, PointF p);

// The overlay edge within 8 of p and beside that edge's extent, tried right, left, top, bottom.
[[nodiscard]] std::optional<Edge> overlay_edge_at(const std::optional<elements::PressureWaveformOverlays>& o,
                                                  PointF p);
// Whether p lies inside the overlay's rectangle (edges included).
[[nodiscard]] bool overlay_inside(const std::optional<elements::PressureWaveformOverlays>& o, PointF p);

// Whether p lies inside the painted company logo's rectangle (edges included).
[[nodiscard]] bool logo_inside(const std::optional<RectF>& logo, PointF p);

}  // namespace interaction
