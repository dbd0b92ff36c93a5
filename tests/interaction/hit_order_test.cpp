/*
 * Checks which element wins when several lie under one point, and that the winner depends on the
 * action: hovering, starting a drag, clicking or removing. One shared scene places elements so
 * that chosen points touch two families or two members of one family. The first test asks all four
 * actions about each point and compares whole Hit values; the second checks hover tracking, which
 * reports arrow, text box, circle and overlay side by side instead of picking one. Moving anything
 * in the scene can change the expected results of both tests.
 */
#include "interaction/hit_order.hpp"

#include <gtest/gtest.h>

#include "support/drawing_builders.hpp"

namespace interaction {
namespace {

using test_support::arrow;
using test_support::marker;

using elements::Orientation;

// The measured height is passed in so that the vertical extent of a box does not hang on the text
// estimate; the overlaps in the scene need exact bottoms.
elements::TextBox text_box(int32_t x, int32_t y, int32_t width, float measured) {
    elements::TextBox b;
    b.x = x;
    b.y = y;
    b.line_width = width;
    b.font_size = 10;
    b.text = "hello";
    b.layout_height = measured;
    return b;
}

// One scene in which families overlap at chosen points. Markers and reluctor ticks span the whole
// canvas, so the other elements stay clear of their lines (x 1000-1004, 1400, 1500, 3000-3004,
// 3100; y 2000).
elements::DrawingState scene() {
    elements::DrawingState d;
    // Four apart, so that x 1002 is within the tolerance of both lines and only the order of the
    // search decides.
    d.vertical_marker_zero_degrees = marker(1000);
    d.vertical_marker_720_degrees = marker(1004);
    d.horizontal_marker_zero_oscilloscope = marker(2000, Orientation::Horizontal);
    // The entry at 360 is second on purpose: the expected Offset360 then carries index 1, which
    // shows that the position in the list is reported.
    d.intermediate_vertical_marker_list = std::vector{marker(1400, Orientation::Vertical, 180),
                                                      marker(1500, Orientation::Vertical, 360)};
    d.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{3000};
    d.reluctor_wheel_last_tooth = elements::ReluctorWheelMarker{3004};
    d.intermediate_reluctor_wheel_markers = {{3100}};
    // Arrows 0 and 1 run 4 apart, so (150, 102) is 2 from both. Arrow 2 runs through box 0, which
    // covers y 100 to 112.
    d.arrows = {arrow(100, 100, 200, 100), arrow(100, 104, 200, 104), arrow(250, 106, 450, 106)};
    d.text_boxes = {
        text_box(300, 100, 100, 12),  // 0: crossed by arrow 2
        text_box(600, 100, 100, 12),  // 1: its right edge (704) meets box 2's left edge (700)
        text_box(700, 100, 100, 12),  // 2
        text_box(150, 380, 100, 20),  // 3: its bottom touches circle 0's top edge
        text_box(600, 300, 100, 50),  // 4: the overlay's left edge runs through it
    };
    elements::Circle c;
    c.x = 100;
    c.y = 400;
    c.width = 200;
    c.height = 100;
    d.circles = {c};
    d.pressure_waveform.emplace();
    d.pressure_waveform->x = 650;
    d.pressure_waveform->y = 250;
    d.pressure_waveform->w = 200;
    d.pressure_waveform->h = 200;
    return d;
}

// The logo is not part of DrawingState, so its rectangle is handed to the calls separately. Only
// the hover and drag functions take it.
const std::optional<RectF> kLogo = RectF{{1100, 1100}, {1200, 1200}};

// Fields not set here keep the defaults of Hit, so an expected value names just what matters for
// its kind.
Hit hit(HitKind kind, size_t index = 0) {
    Hit h;
    h.kind = kind;
    h.index = index;
    return h;
}

Hit edge(HitKind kind, Edge e, size_t index = 0) {
    Hit h = hit(kind, index);
    h.edge = e;
    return h;
}

// The index goes into the marker reference; Hit::index keeps the 0 that hit() gives it.
Hit mark(MarkerKind kind, uint32_t index = 0) {
    Hit h = hit(HitKind::Marker);
    h.marker = {kind, index};
    return h;
}

using H = std::optional<Hit>;

TEST(HitOrder, EachActionTriesTheFamiliesInItsOwnOrder) {
    const elements::DrawingState d = scene();
    struct Case {
        const char* what;
        PointF p;
        // Expected result per action; {} is an empty optional, meaning that the action finds
        // nothing there.
        H hover, drag, click, remove;
    };
    // At (200, 110) the end of arrow 0 is 10 away, inside the end point tolerance of 14, while
    // body 1 is only 6 away; end points are tried first, so the end wins. A click looks at bodies
    // alone, and body 0, 10 away, is beyond their tolerance of 8. At (271, 486) the circle's box
    // edges are 29 and 14 away, too far for an edge hit, yet the point lies almost on the ellipse.
    const Case cases[] = {
        {"nothing", {50, 50}, {}, {}, {}, {}},
        {"0° before 720°; drags and clicks ignore markers", {1002, 600},
         mark(MarkerKind::VerticalZero), {}, {}, mark(MarkerKind::VerticalZero)},
        {"horizontal zero line", {50, 2003}, mark(MarkerKind::HorizontalZero), {}, {},
         mark(MarkerKind::HorizontalZero)},
        {"the 360° list entry is reported for the caller to refuse", {1500, 600}, mark(MarkerKind::Offset360, 1),
         {}, {}, mark(MarkerKind::Offset360, 1)},
        {"first tooth before last tooth", {3002, 600}, hit(HitKind::ReluctorFirstTooth), {}, {},
         hit(HitKind::ReluctorFirstTooth)},
        {"intermediate tooth", {3100, 600}, hit(HitKind::ReluctorIntermediate), {}, {},
         hit(HitKind::ReluctorIntermediate)},
        {"overlapping arrows: the lower index", {150, 102}, hit(HitKind::ArrowBody, 0), hit(HitKind::ArrowBody, 0),
         hit(HitKind::ArrowBody, 0), hit(HitKind::ArrowBody, 0)},
        {"an end point beats a nearer body; clicks see only bodies", {200, 110}, hit(HitKind::ArrowEnd, 0),
         hit(HitKind::ArrowEnd, 0), hit(HitKind::ArrowBody, 1), hit(HitKind::ArrowBody, 1)},
        {"arrow over a text box: a click selects the box", {320, 106}, hit(HitKind::ArrowBody, 2),
         hit(HitKind::ArrowBody, 2), hit(HitKind::TextBoxInside, 0), hit(HitKind::ArrowBody, 2)},
        {"meeting edges: hover takes right edges first, a drag left edges", {702, 105},
         hit(HitKind::TextBoxRightEdge, 1), hit(HitKind::TextBoxLeftEdge, 2), hit(HitKind::TextBoxInside, 2),
         hit(HitKind::TextBoxInside, 2)},
        {"overlay edge in a box: a drag resizes the overlay", {650, 320}, hit(HitKind::TextBoxInside, 4),
         edge(HitKind::OverlayEdge, Edge::Left), hit(HitKind::TextBoxInside, 4), hit(HitKind::TextBoxInside, 4)},
        {"text box before a circle edge", {200, 396}, hit(HitKind::TextBoxInside, 3),
         hit(HitKind::TextBoxInside, 3), hit(HitKind::TextBoxInside, 3), hit(HitKind::TextBoxInside, 3)},
        {"circle edge before its outline; clicks see the outline", {300, 450}, edge(HitKind::CircleEdge, Edge::Right),
         edge(HitKind::CircleEdge, Edge::Right), hit(HitKind::CircleOutline), hit(HitKind::CircleOutline)},
        {"circle outline away from the edges", {271, 486}, hit(HitKind::CircleOutline), hit(HitKind::CircleOutline),
         hit(HitKind::CircleOutline), hit(HitKind::CircleOutline)},
        {"inside the overlay", {750, 400}, hit(HitKind::OverlayInside), hit(HitKind::OverlayInside),
         hit(HitKind::OverlayInside), hit(HitKind::OverlayInside)},
        {"company logo: hover and drag only", {1150, 1150}, hit(HitKind::Logo), hit(HitKind::Logo), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hover_hit(d, c.p, kLogo), c.hover);
        EXPECT_EQ(drag_start_hit(d, c.p, kLogo), c.drag);
        // Click and remove get no logo, so they cannot report one.
        EXPECT_EQ(click_select_hit(d, c.p), c.click);
        EXPECT_EQ(remove_hit(d, c.p), c.remove);
    }
}

TEST(HitOrder, HoverTrackingKeepsOneResultPerFamily) {
    const elements::DrawingState d = scene();
    struct Case {
        const char* what;
        PointF p;
        HoverTracking t;
    };
    // The expected fields are arrow, text box, circle and overlay. At (200, 396) box 3 and circle
    // 0 are both kept, where hover_hit reports the box alone. At (645, 300) the pointer is 5 left
    // of the overlay's rectangle but still within its edge band, so the overlay counts as hovered.
    const Case cases[] = {
        {"nothing", {50, 50}, {}},
        {"end point of arrow 0 before the body of arrow 1", {200, 110}, {0, {}, {}, false}},
        {"arrow and box together", {320, 106}, {2, 0, {}, false}},
        {"right edge of box 1 before the left edge of box 2", {702, 105}, {{}, 1, {}, false}},
        {"box and overlay edge together", {650, 320}, {{}, 4, {}, true}},
        {"box and circle together", {200, 396}, {{}, 3, 0, false}},
        {"overlay edge outside its rectangle", {645, 300}, {{}, 4, {}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hover_tracking(d, c.p), c.t);
    }
}

}  // namespace
}  // namespace interaction
