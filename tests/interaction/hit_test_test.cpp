/*
 * Pins down the hit tests of the single element families: how far from a line or edge a point
 * still counts, which borders are inclusive, and which element wins when several match. Each test
 * builds a small drawing and probes it with points just inside and just outside a limit. Where
 * candidates overlap, the first in search order is expected, even if a later one is nearer. The
 * order between families is not examined here, except among the kinds of marker.
 */
#include "interaction/hit_test.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "support/drawing_builders.hpp"

namespace interaction {
namespace {

using test_support::arrow;
using test_support::circle;
using test_support::marker;

using elements::Orientation;
using Opt = std::optional<size_t>;

// Its magnitude, 2147483648, does not fit in int32_t, so such an extent cannot be negated to a
// positive one.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Leaving out the measured height gives a box whose height is estimated from its text and font
// size.
elements::TextBox text_box(int32_t x, int32_t y, int32_t width, uint16_t font_size, std::string text,
                           float measured = 0.0f) {
    elements::TextBox b;
    b.x = x;
    b.y = y;
    b.line_width = width;
    b.font_size = font_size;
    b.text = std::move(text);
    b.layout_height = measured;
    return b;
}

// Marker lines have no ends: a vertical one is compared by x alone, a horizontal one by y alone,
// and the distance must be strictly below 8.
TEST(HitTest, MarkersByAxisOrderAndStrictTolerance) {
    elements::DrawingState d;
    d.vertical_marker_zero_degrees = marker(100);
    d.vertical_marker_720_degrees = marker(104);
    // Overlapping neighbours: x 301 is 1 from both and gives entry 0, while x 309 is 9 from the
    // first and 7 from the second and gives entry 1.
    d.intermediate_vertical_markers = {marker(300), marker(302)};
    d.intermediate_horizontal_markers = {marker(500, Orientation::Horizontal)};
    d.horizontal_marker_zero_oscilloscope = marker(600, Orientation::Horizontal);
    d.horizontal_marker_atmospheric_pressure = marker(700, Orientation::Horizontal);
    d.intermediate_vertical_marker_list = std::vector{marker(800, Orientation::Vertical, 180),
                                                      marker(900, Orientation::Vertical, 360)};
    struct Case {
        const char* what;
        PointF p;
        MarkerRef expected;
    };
    const Case cases[] = {
        {"0° before 720° where both are near", {102, 0}, {MarkerKind::VerticalZero, 0}},
        {"720° alone", {111, 0}, {MarkerKind::Vertical720, 0}},
        {"7.9 away is near", {92.1f, 0}, {MarkerKind::VerticalZero, 0}},
        {"8 away is not", {92, 0}, {}},
        {"first of two overlapping list entries", {301, 0}, {MarkerKind::IntermediateVertical, 0}},
        {"second entry", {309, 0}, {MarkerKind::IntermediateVertical, 1}},
        {"a horizontal marker goes by y", {5000, 505}, {MarkerKind::IntermediateHorizontal, 0}},
        {"a horizontal marker ignores x", {500, 0}, {}},
        {"zero line", {5000, 600}, {MarkerKind::HorizontalZero, 0}},
        {"atmospheric line", {5000, 699}, {MarkerKind::HorizontalAtmospheric, 0}},
        {"per-cylinder entry", {800, 0}, {MarkerKind::ListMarker, 0}},
        {"the 360° entry", {900, 0}, {MarkerKind::Offset360, 1}},
        {"vertical markers win over a horizontal one at the crossing", {300, 600},
         {MarkerKind::IntermediateVertical, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(input_handler::marker_at(d, c.p), c.expected);
    }
    // Names None outright, since comparing with a default MarkerRef would pass whatever kind the
    // default held.
    EXPECT_EQ(input_handler::marker_at(elements::DrawingState{}, {0, 0}).kind, MarkerKind::None);
}

TEST(HitTest, ReluctorTeeth) {
    elements::DrawingState d;
    EXPECT_EQ(reluctor_tooth_at(d, {0, 0}), std::nullopt);
    d.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{100};
    d.reluctor_wheel_last_tooth = elements::ReluctorWheelMarker{105};
    d.intermediate_reluctor_wheel_markers = {{200}, {203}};
    // The last tooth is nearer here, 2 against 3, but the first is tried before it. The y of 999
    // plays no part.
    EXPECT_EQ(reluctor_tooth_at(d, {103, 999}), ReluctorTooth::First);
    EXPECT_EQ(reluctor_tooth_at(d, {109, 0}), ReluctorTooth::Last);
    // Exactly 8 from the last tooth, which is already outside.
    EXPECT_EQ(reluctor_tooth_at(d, {113, 0}), std::nullopt);
    // Entry 1 is nearer, 1 against 2, yet the lower index is returned.
    EXPECT_EQ(reluctor_intermediate_at(d, {202, 0}), Opt{0});
    EXPECT_EQ(reluctor_intermediate_at(d, {210, 0}), Opt{1});
    EXPECT_EQ(reluctor_intermediate_at(d, {211, 0}), std::nullopt);
}

TEST(HitTest, Arrows) {
    // Two arrows sharing most of their length, and one whose points coincide.
    const std::vector arrows{arrow(0, 0, 100, 0), arrow(0, 4, 100, 4), arrow(500, 500, 500, 500)};
    struct Case {
        const char* what;
        PointF p;
        // One expected index for each of the three searches, which run independently: 0 means
        // arrow 0 and {} means no hit.
        Opt end, start, body;
    };
    // At (50, 11) arrow 0 is 11 away and arrow 1 is 7, so only the second is within 8. At (100,
    // 13.9) both end points are in reach, 13.9 and 9.9 away, and the lower index wins although
    // arrow 1 is nearer; both bodies are out of reach. For the arrow without length, 10 away is
    // near enough for its points but not for its body.
    const Case cases[] = {
        {"shared stretch: the lower index", {50, 2}, {}, {}, 0},
        {"only the second arrow's body", {50, 11}, {}, {}, 1},
        {"end point tolerance reaches 14", {100, 13.9f}, 0, {}, {}},
        {"14 from both ends is no end point", {114, 0}, {}, {}, {}},
        {"start point", {-10, 0}, {}, 0, {}},
        {"coinciding points: end and start within 14", {510, 500}, 2, 2, {}},
        {"coinciding points: body within 8", {507, 500}, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arrow_end_at(arrows, c.p), c.end);
        EXPECT_EQ(arrow_start_at(arrows, c.p), c.start);
        EXPECT_EQ(arrow_body_at(arrows, c.p), c.body);
    }
}

TEST(HitTest, TextBoxes) {
    // Box 0 is not yet measured: one line of 24 at font size 20, its edge band reaching 1.5 x 20
    // below the top. Box 1 is measured at 100 high.
    const std::vector boxes{text_box(100, 100, 200, 20, "a"), text_box(100, 400, 200, 20, "a", 100)};
    struct Case {
        const char* what;
        PointF p;
        Opt left, right, inside;
    };
    // The edge bands and the inside are separate areas. Box 0 spans y 100 to 124 inside, but its
    // edges can be grabbed from y 85 to 130. Its right edge lies at 100 + 200 + 4 = 304, so x 304
    // hits the edge without being inside, and x 296.1, 7.9 away, does both. The sideways tolerance
    // of 8 is strict, while the ends of the band and the borders of the inside are inclusive.
    const Case cases[] = {
        {"left edge, on the line", {100, 110}, 0, {}, 0},
        {"left edge 15 above the top", {95, 85}, 0, {}, {}},
        {"left edge more than 15 above", {95, 84.9f}, {}, {}, {}},
        {"band reaches 1.5 x font size below an unmeasured box", {107, 130}, 0, {}, {}},
        {"and no further", {107, 130.1f}, {}, {}, {}},
        {"8 left of the edge is outside the tolerance", {92, 110}, {}, {}, {}},
        {"right edge sits 4 right of the width", {304, 110}, {}, 0, {}},
        {"right edge tolerance", {296.1f, 110}, {}, 0, 0},
        {"inside, right border inclusive", {300, 124}, {}, 0, 0},
        {"below the estimated height", {200, 124.1f}, {}, {}, {}},
        {"a measured height extends the inside and the band", {200, 500}, {}, {}, 1},
        {"measured band", {100, 500}, 1, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_box_left_edge_at(boxes, c.p), c.left);
        EXPECT_EQ(text_box_right_edge_at(boxes, c.p), c.right);
        EXPECT_EQ(text_box_inside_at(boxes, c.p), c.inside);
    }
    // An empty unmeasured box is 1.2 x font size high.
    const std::vector empty{text_box(0, 0, 50, 10, "")};
    // The bottom border itself still counts as inside; 0.1 further down does not.
    EXPECT_EQ(text_box_inside_at(empty, {10, 12}), Opt{0});
    EXPECT_EQ(text_box_inside_at(empty, {10, 12.1f}), std::nullopt);
}

TEST(HitTest, CircleEdges) {
    // Box 100..200 x 100..150, given once from its top-left and once from its bottom-right.
    for (const auto& c : {circle(100, 100, 100, 50), circle(200, 150, -100, -50)}) {
        // Both ways of giving the circle must yield the same edges, so left stays left even where
        // the stored x is the right side.
        const std::vector circles{c};
        struct Case {
            const char* what;
            PointF p;
            std::optional<CircleEdgeHit> hit;
        };
        // Sides are tried in the order right, left, top, bottom, as far as the corners show: (199,
        // 149) is 1 from both right and bottom and gives right. The band runs along a side and 8
        // past its ends, inclusive, so (200, 158) still hits the right edge, although the bottom
        // edge, exactly 8 away, is out by the strict sideways limit.
        const Case cases[] = {
            {"right", {205, 120}, CircleEdgeHit{0, Edge::Right}},
            {"left", {96, 120}, CircleEdgeHit{0, Edge::Left}},
            {"top", {150, 93}, CircleEdgeHit{0, Edge::Top}},
            {"bottom", {150, 157.9f}, CircleEdgeHit{0, Edge::Bottom}},
            {"corner: right before bottom", {199, 149}, CircleEdgeHit{0, Edge::Right}},
            {"corner: left before top", {101, 101}, CircleEdgeHit{0, Edge::Left}},
            {"band ends 8 beyond the box", {200, 158}, CircleEdgeHit{0, Edge::Right}},
            {"outside the band", {200, 158.1f}, std::nullopt},
            {"middle", {150, 125}, std::nullopt},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            EXPECT_EQ(circle_edge_at(circles, k.p), k.hit);
        }
    }
    // Flat circles and those whose extent has no magnitude in i32 are never hit by an edge.
    const std::vector skipped{circle(0, 0, 0, 50), circle(0, 0, 50, 0), circle(0, 0, kMin, 50),
                              circle(0, 0, 50, kMin)};
    // These points lie on the sides and corners that the flat circles would have, so a hit would
    // be certain if such circles were not skipped.
    for (const PointF p : {PointF{0, 0}, PointF{0, 25}, PointF{50, 0}, PointF{25, 0}}) {
        EXPECT_EQ(circle_edge_at(skipped, p), std::nullopt);
    }
    // The first circle with any edge hit wins over a later circle's nearer edge.
    const std::vector two{circle(0, 0, 100, 100), circle(106, 0, 100, 100)};
    // The point is 5 from the right edge of circle 0 and only 1 from the left edge of circle 1.
    EXPECT_EQ(circle_edge_at(two, {105, 50}), (CircleEdgeHit{0, Edge::Right}));
}

TEST(HitTest, CircleOutline) {
    const std::vector circles{circle(100, 100, 200, 100)};  // centre (200, 150), radii 100 and 50
    struct Case {
        const char* what;
        PointF p;
        Opt hit;
    };
    // Distance is taken relative to the ellipse and scaled by the smaller radius, 50. At (200,
    // 111.9) the point is 38.1 from the centre, 38.1 / 50 = 0.762, and (1 - 0.762) x 50 = 11.9 is
    // below 12. The same tolerance holds outwards: y 88.5 is 11.5 beyond the top.
    const Case cases[] = {
        {"on the ellipse", {300, 150}, 0},
        {"top of the ellipse", {200, 100}, 0},
        {"within 12 scaled by the smaller radius", {200, 111.9f}, 0},
        {"12 inside is not", {200, 112.1f}, {}},
        {"outside the ellipse", {200, 88.5f}, 0},
        {"centre of a large circle", {200, 150}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(circle_outline_at(circles, c.p), c.hit);
    }
    // The centre is on the outline only when the smaller radius is below 12.
    EXPECT_EQ(circle_outline_at({circle(0, 0, 22, 100)}, {11, 50}), Opt{0});
    // A width of 24 gives a radius of exactly 12, and the limit is strict, so the centre no longer
    // counts.
    EXPECT_EQ(circle_outline_at({circle(0, 0, 24, 100)}, {12, 50}), std::nullopt);
    // Negative extents: the same ellipse.
    EXPECT_EQ(circle_outline_at({circle(300, 200, -200, -100)}, {200, 100}), Opt{0});
    // A circle of zero width is never hit.
    EXPECT_EQ(circle_outline_at({circle(0, 0, 0, 100)}, {0, 50}), std::nullopt);
    // With no width the ellipse shrinks to a line from (0, 0) to (0, 100). Its end is probed as
    // well as its centre, because a radius of 0 leaves nothing to scale the distance by.
    EXPECT_EQ(circle_outline_at({circle(0, 0, 0, 100)}, {0, 0}), std::nullopt);
}

TEST(HitTest, OverlayAndLogo) {
    std::optional<elements::PressureWaveformOverlays> o;
    // A drawing without an overlay must answer both questions with a miss.
    EXPECT_EQ(overlay_edge_at(o, {0, 0}), std::nullopt);
    EXPECT_FALSE(overlay_inside(o, {0, 0}));
    o.emplace();
    o->x = 100;
    o->y = 100;
    o->w = 200;
    o->h = 100;
    struct Case {
        const char* what;
        PointF p;
        std::optional<Edge> edge;
        bool inside;
    };
    // The overlay covers 100 to 300 by 100 to 200. Unlike the bands of a circle's box, these do
    // not run past the corners: (305, 99) is 5 from the right side's line but 1 above its upper
    // end, so no edge is hit. Edge and inside are answered separately, and (103, 150) is both.
    const Case cases[] = {
        {"right", {305, 150}, Edge::Right, false},
        {"left, inside", {103, 150}, Edge::Left, true},
        {"top", {200, 95}, Edge::Top, false},
        {"bottom", {200, 207.9f}, Edge::Bottom, false},
        {"corner: right first", {300, 100}, Edge::Right, true},
        {"corner: left before top", {100, 100}, Edge::Left, true},
        {"diagonally beyond a corner: no edge", {305, 99}, std::nullopt, false},
        {"inside, away from the edges", {200, 150}, std::nullopt, true},
        {"outside", {50, 50}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(overlay_edge_at(o, c.p), c.edge);
        EXPECT_EQ(overlay_inside(o, c.p), c.inside);
    }

    const std::optional<RectF> logo = RectF{{10, 20}, {30, 40}};
    // Two opposite corners show that all four borders belong to the logo.
    EXPECT_TRUE(logo_inside(logo, {10, 40}));
    EXPECT_TRUE(logo_inside(logo, {30, 20}));
    EXPECT_FALSE(logo_inside(logo, {30.1f, 20}));
    EXPECT_FALSE(logo_inside(std::nullopt, {20, 30}));
}

}  // namespace
}  // namespace interaction
