/*
 * Checks the drawing commands that arrows, circles, text boxes and the removal hint produce,
 * without rendering anything. Each painting test sends an element through a PaintContext into a
 * RecordingPainter, then picks the recorded commands out by type and compares them with
 * coordinates worked out by hand. The text arithmetic rests on FakeMetrics. Painting a text box
 * also writes its layout_height, so some tests read the box as well as the painter.
 */
#include "canvas/element_painting.hpp"

#include <gtest/gtest.h>

#include "canvas/colors.hpp"
#include "canvas/recording_painter.hpp"
#include "fake_metrics.hpp"
#include "sample_boxes.hpp"

namespace canvas {
namespace {

using elements::Arrow;
using elements::Circle;
using testing::box_with;
using testing::span_to;

const testing::FakeMetrics kMetrics;

// ctx paints into the painter beside it, so painter has to be declared first. Commands add up over
// paints, which is why loops make a new Fixture per case.
struct Fixture {
    RecordingPainter painter;
    PaintContext ctx{painter, kMetrics};
};

// Tells frame lines from other strokes by width alone. A caret at font size 16 would match too (16
// × 0.09375 = 1.5), so keep such strokes out of tests that use this.
std::vector<PaintedLine> frame_lines(const RecordingPainter& p) {
    std::vector<PaintedLine> out;
    for (const auto& l : p.all<PaintedLine>()) {
        if (l.width == 1.5f) out.push_back(l);
    }
    return out;
}

TEST(ArrowPainting, HeadLongerThanTheArrowReachesBehindTheTail) {
    Fixture f;
    Arrow a;
    a.x2 = 10;  // length 10, default size 14: the head base lies 4 behind the tail
    paint_arrow(f.ctx, a, FrameState::None);
    const auto lines = f.painter.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].a, (Vec2{0, 0}));
    // The shaft ends at the head base, 10 − 14 = −4, so here it points backwards.
    EXPECT_EQ(lines[0].b, (Vec2{-4, 0}));
    EXPECT_FLOAT_EQ(lines[0].width, 1.4f);
    EXPECT_EQ(lines[0].color, (Rgba8{255, 255, 0, 255}));
    const auto head = f.painter.all<PaintedPolygon>();
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].points, (std::vector<Vec2>{{10, 0}, {-4, -7}, {-4, 7}}));
}

TEST(ArrowPainting, ShortArrowsAreSkippedAndSelectedWinsOverHovered) {
    Fixture f;
    // With both ends at the origin the arrow has no direction, and even its selection frame is
    // left out.
    Arrow tiny;
    tiny.x2 = 0;
    tiny.y2 = 0;
    paint_arrow(f.ctx, tiny, FrameState::Selected);
    EXPECT_TRUE(f.painter.commands.empty());

    // The arguments are the element's own index, the selected index and the hovered one.
    EXPECT_EQ(frame_state(2, 2, 2), FrameState::Selected);
    EXPECT_EQ(frame_state(2, std::nullopt, 2), FrameState::Hovered);
    EXPECT_EQ(frame_state(2, 1, std::nullopt), FrameState::None);

    Arrow a;
    a.x1 = 100;
    a.y1 = 50;
    a.x2 = 20;
    a.y2 = 80;
    a.size = 20;
    a.color = Rgba8{1, 2, 3, 4};
    paint_arrow(f.ctx, a, frame_state(0, 0, 0));
    const auto frame = frame_lines(f.painter);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0].color, kSelectedFrameColor);
    // The arrow runs leftwards and down, so the corner takes x from its end (20 − 6) and y from
    // its start (50 − 6).
    EXPECT_EQ(frame[0].a, (Vec2{14, 44}));  // (min − 6)
    EXPECT_EQ(f.painter.all<PaintedPolygon>()[0].color, (Rgba8{1, 2, 3, 4}));
}

TEST(CirclePainting, RoundOrElliptic) {
    struct Case {
        int32_t w, h;
        bool round;
    };
    // Extents are compared by absolute value: a difference of 1 still counts as round, a
    // difference of 2 does not, whichever extent is negative.
    const Case cases[] = {{100, 101, true}, {100, 102, false}, {-100, 101, true}, {100, -98, false}};
    for (const auto& c : cases) {
        Fixture f;
        Circle circle;
        circle.width = c.w;
        circle.height = c.h;
        EXPECT_EQ(circle_is_round(circle), c.round);
        paint_circle(f.ctx, circle, FrameState::None);
        if (c.round) {
            const auto circles = f.painter.all<PaintedCircle>();
            ASSERT_EQ(circles.size(), 1u);
            EXPECT_EQ(circles[0].radius, 50.0f);
            EXPECT_EQ(circles[0].width, 2.0f);
            EXPECT_EQ(circles[0].color, (Rgba8{0, 255, 0, 255}));
        } else {
            // One closed outline of 64 segments.
            const auto outline = f.painter.all<PaintedPolyline>();
            ASSERT_EQ(outline.size(), 1u);
            EXPECT_EQ(outline[0].points.size(), 64u);
            EXPECT_TRUE(outline[0].closed);
            EXPECT_EQ(outline[0].width, 2.0f);
            EXPECT_TRUE(f.painter.all<PaintedCircle>().empty());
        }
    }
}

TEST(CirclePainting, NegativeExtentsPaintAroundTheMirroredBox) {
    Fixture f;
    Circle drawn_back;
    drawn_back.x = 100;
    drawn_back.y = 100;
    drawn_back.width = -40;
    drawn_back.height = -60;
    paint_circle(f.ctx, drawn_back, FrameState::Hovered);
    const auto outline = f.painter.all<PaintedPolyline>();
    ASSERT_EQ(outline.size(), 1u);
    // Ellipse around (80, 70) with radii 20 and 30: from (100, 70) through (80, 100), (60, 70)
    // and (80, 40).
    EXPECT_EQ(outline[0].points[0], (Vec2{100, 70}));
    // A quarter turn is 64 / 4 = 16 points, so indices 0, 16, 32 and 48 fall on the ends of the
    // axes.
    EXPECT_EQ(outline[0].points[16], (Vec2{80, 100}));
    EXPECT_EQ(outline[0].points[32], (Vec2{60, 70}));
    EXPECT_EQ(outline[0].points[48], (Vec2{80, 40}));
    // The midpoint of a quarter lies on the ellipse (within the Bézier's tiny error).
    const Vec2 mid = outline[0].points[8];
    const float dx = (mid.x - 80) / 20, dy = (mid.y - 70) / 30;
    EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 0.001f);
    const auto frame = frame_lines(f.painter);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0].a, (Vec2{54, 34}));
    EXPECT_EQ(frame[0].color, kHoveredFrameColor);
}

TEST(TextBoxPainting, EmptyBoxGetsItsFontSizeAndAFrameAsWideAsItsWrapWidth) {
    Fixture f;
    auto box = box_with("", 24, 300);
    box.x = 10;
    box.y = 20;
    paint_text_box(f.ctx, box, {FrameState::Selected, false, {}});
    // Without text the height is the plain font size, 24, not the row height 24 × 1.25 = 30.
    EXPECT_EQ(box.layout_height, 24.0f);
    const auto frame = frame_lines(f.painter);
    ASSERT_FALSE(frame.empty());
    // Top side from (6, 16) towards (314, 16).
    EXPECT_EQ(frame[0].a, (Vec2{6, 16}));
    float right = 0;
    // No single segment is assumed to span the top side, so the right edge is the largest x of
    // them all: 10 + 300 + a margin of 4.
    for (const auto& l : frame) right = std::max(right, std::max(l.a.x, l.b.x));
    EXPECT_EQ(right, 314.0f);
}

TEST(TextBoxPainting, MeasuredHeightIsTheLaidOutHeight) {
    Fixture f;
    auto box = box_with("ab\ncd", 20);
    paint_text_box(f.ctx, box, {});
    EXPECT_EQ(box.layout_height, 50.0f);
    EXPECT_EQ(f.painter.texts(), (std::vector<std::string>{"ab", "cd"}));
}

TEST(TextBoxPainting, SelectionHighlightsEachRowOverTheText) {
    Fixture f;
    auto box = box_with("aaaa bbbb", 20, 50);  // rows "aaaa " and "bbbb"
    box.x = 100;
    box.y = 200;
    // The anchor lies after the cursor, as in a backward selection; the highlight still covers
    // characters 2 to 6.
    box.selection_anchor = 7;
    box.cursor = 2;
    paint_text_box(f.ctx, box, {});
    const auto fills = f.painter.all<PaintedRectFilled>();
    ASSERT_EQ(fills.size(), 2u);
    // Row one skips two characters of 10 and covers two more and the space of 5, so x runs from 20
    // to 45, plus the box's 100. Row two covers "bb", 0 to 20.
    EXPECT_EQ(fills[0].rect, (Rect{{120, 200}, {145, 225}}));
    EXPECT_EQ(fills[1].rect, (Rect{{100, 225}, {120, 250}}));
    EXPECT_EQ(fills[0].color, premultiplied(80, 130, 200, 120));
    // Painted after the text.
    EXPECT_TRUE(std::holds_alternative<PaintedRectFilled>(f.painter.commands.back()));
}

TEST(TextBoxPainting, CaretSizeAndColour) {
    // The small span covers "ab" and the big one "cd", so the caret stands at 5 after one
    // character and at 5 + 5 + 20 = 30 after three.
    auto small = span_to(2);
    small.font_size = 10;
    small.color = Rgba8{9, 9, 9, 255};
    auto big = span_to(4);
    big.font_size = 40;
    struct Case {
        size_t cursor;
        TypingStyle typing;
        float width;
        Rgba8 color;
        float x;
    };
    // Never assigned to the box below: it has to equal the colour that box_with sets.
    const Rgba8 box_color{10, 20, 30, 255};
    // A typing style overrides size and colour separately: size 100 gives 9.375, clamped to 4,
    // while at cursor 0 the missing size falls back to the text's 10.
    const Case cases[] = {
        {1, {}, 1.0f, {9, 9, 9, 255}, 5.0f},            // span 1: 10 × 0.09375 clamps to 1
        {3, {}, 3.75f, box_color, 30.0f},                 // span 2: size 40, no colour of its own
        {3, {100, Rgba8{1, 1, 1, 255}}, 4.0f, {1, 1, 1, 255}, 30.0f},
        {0, {std::nullopt, Rgba8{2, 2, 2, 255}}, 1.0f, {2, 2, 2, 255}, 0.0f},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto box = box_with("abcd", 20, 1000, {small, big});
        box.editing = true;
        box.cursor = c.cursor;
        paint_text_box(f.ctx, box, {FrameState::None, true, c.typing});
        const auto lines = f.painter.all<PaintedLine>();
        ASSERT_EQ(lines.size(), 1u) << c.cursor;
        EXPECT_FLOAT_EQ(lines[0].width, c.width) << c.cursor;
        EXPECT_EQ(lines[0].color, c.color) << c.cursor;
        EXPECT_FLOAT_EQ(lines[0].a.x, c.x) << c.cursor;
        EXPECT_FLOAT_EQ(lines[0].a.y, 50.0f) << c.cursor;  // the row's bottom (40-point row: 50)
    }
    // Not editing, or the blink phase off: no caret.
    Fixture f;
    auto box = box_with("abcd", 20);
    box.cursor = 1;
    paint_text_box(f.ctx, box, {FrameState::None, true, {}});
    box.editing = true;
    paint_text_box(f.ctx, box, {FrameState::None, false, {}});
    EXPECT_TRUE(f.painter.all<PaintedLine>().empty());
}

TEST(RemovalHint, CalloutAboveThePointer) {
    Fixture f;
    paint_removal_hint(f.ctx, "ab", {300, 400});  // 14 wide, 17.5 tall
    const auto fill = f.painter.all<PaintedRectFilled>();
    ASSERT_EQ(fill.size(), 1u);
    // Centred on the pointer's x (300 ± 7), with its top 100 above the pointer's y.
    EXPECT_EQ(fill[0].rect, (Rect{{293, 300}, {307, 317.5f}}));
    EXPECT_EQ(fill[0].rounding, 5.0f);
    EXPECT_EQ(fill[0].color, premultiplied(255, 255, 255, 200));
    EXPECT_EQ(f.painter.all<PaintedRectStroke>()[0].color, (Rgba8{0, 0, 0, 255}));
    // The triangle hangs from the box's bottom edge, 6 to either side and 6 deep.
    EXPECT_EQ(f.painter.all<PaintedPolygon>()[0].points, (std::vector<Vec2>{{294, 317.5f}, {300, 323.5f}, {306, 317.5f}}));
    const auto text = f.painter.all<PaintedText>();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].origin, (Vec2{293, 300}));
}

}  // namespace
}  // namespace canvas
