#pragma once
// The order in which the element families are tried for each pointer action; the first family
// with a hit decides. Each family tries its whole list before the next family, so every arrow's
// end point is tested before any arrow's start point.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "elements/drawing.hpp"
#include "interaction/geometry.hpp"
#include "interaction/hit_test.hpp"
#include "interaction/marker_kind.hpp"

namespace interaction {

enum class HitKind : uint8_t {
    Marker,                // `marker`
    ReluctorFirstTooth,
    ReluctorLastTooth,
    ReluctorIntermediate,  // `index` into intermediate_reluctor_wheel_markers
    ArrowEnd,              // `index` into arrows, likewise below
    ArrowStart,
    ArrowBody,
    TextBoxRightEdge,
    TextBoxLeftEdge,
    TextBoxInside,
    CircleEdge,            // `index` and `edge`
    CircleOutline,
    OverlayEdge,           // `edge`
    OverlayInside,
    Logo,
};

struct Hit {
    HitKind kind = HitKind::Logo;
    size_t index = 0;
    MarkerRef marker;
    Edge edge = Edge::Right;

    bool operator==(const Hit&) const = default;
};

// Hover in tools None and RemoveElement (highlight and cursor): template marker; reluctor first
// tooth, last tooth, intermediate; arrow end points, start points, bodies; text-box right edge,
// left edge, inside; circle edges, outlines; overlay edges, inside; company logo.
[[nodiscard]] std::optional<Hit> hover_hit(const elements::DrawingState& d, PointF p,
                                           const std::optional<RectF>& logo);

// A drag start in tool None, for the elements tried after the template and reluctor-wheel
// markers in hand: arrow end points, start points, bodies; text-box left edge, right edge;
// overlay edges; text-box inside; circle edges, outlines; overlay inside; company logo.
[[nodiscard]] std::optional<Hit> drag_start_hit(const elements::DrawingState& d, PointF p,
                                                const std::optional<RectF>& logo);

// A click in tool None (selection): text-box inside; circle outline; arrow body; overlay inside.
[[nodiscard]] std::optional<Hit> click_select_hit(const elements::DrawingState& d, PointF p);

// A click in RemoveElement: template marker; reluctor first or last tooth; reluctor intermediate;
// arrow body; text-box inside; circle outline; overlay inside. A ListMarker or Offset360 hit is
// returned like any marker; removing nothing for it is the caller's rule.
[[nodiscard]] std::optional<Hit> remove_hit(const elements::DrawingState& d, PointF p);

// Hover tracking, rewritten every frame in every tool.
struct HoverTracking {
    std::optional<size_t> arrow;     // end point, else start point, else body
    std::optional<size_t> text_box;  // right edge, else left edge, else inside
    std::optional<size_t> circle;    // an edge, else the outline
    bool overlay = false;            // inside, or on an edge

    bool operator==(const HoverTracking&) const = default;
};
[[nodiscard]] HoverTracking hover_tracking(const elements::DrawingState& d, PointF p);

}  // namespace interaction
