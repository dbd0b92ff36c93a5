/*
 * Checks the arithmetic that turns drawing elements and pointer positions into numbers: the height
 * of a text box, the upright box of a circle, the distance to a segment and the mapping from
 * screen to drawing. Each test calls pure functions on literal values, so no state passes between
 * tests. The tables lean towards the limits, such as negative extents, int32_t extremes,
 * coinciding points, NaN and a scale of zero.
 */
#include "interaction/geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace interaction {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// As a circle extent this has no positive int32_t counterpart: its magnitude is 2147483648, one
// more than kMax.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The default measured height of 0 stands for a box not laid out yet, which makes text_box_height
// estimate from text, font size and width.
elements::TextBox box(std::string text, uint16_t font_size, int32_t width, float measured = 0.0f) {
    elements::TextBox b;
    b.text = std::move(text);
    b.font_size = font_size;
    b.line_width = width;
    b.layout_height = measured;
    return b;
}

TEST(Geometry, TextBoxHeight) {
    struct Case {
        const char* what;
        elements::TextBox box;
        float height;
    };
    // The estimate is lines x 1.2 x font size, with characters 0.6 x font size wide. At size 10
    // and width 60, 10 characters fit on a line, so 20 make two lines: 24. Four two-byte
    // characters at width 12 go two per line, also 24; counting bytes would give 48.
    const Case cases[] = {
        {"one character, a break, two characters: two lines", box("a\nbc", 10, 100), 24.0f},
        {"empty text counts one line", box("", 10, 100), 12.0f},
        {"a measured height wins", box("a\nb\nc", 10, 100, 17.5f), 17.5f},
        {"long pieces wrap: 20 characters at 10 per line", box("aaaaaaaaaaaaaaaaaaaa", 10, 60), 24.0f},
        {"wrap counts characters, not bytes", box("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10, 12), 24.0f},
        {"a trailing break starts an empty line", box("ab\n", 10, 100), 24.0f},
        {"a narrow box still holds one character per line", box("abc", 10, 1), 36.0f},
        {"negative width holds one character per line", box("abc", 10, -50), 36.0f},
        {"font size 0 has no height", box("abc", 0, 0), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(text_box_height(c.box), c.height);
    }
}

TEST(Geometry, CircleBoxNormalisesNegativeExtents) {
    struct Case {
        elements::Circle c;
        CircleBox box;
    };
    // A negative extent moves the origin: 40 - 30 = 10 and 60 - 40 = 20. The kMin row needs the
    // sign flipped outside int32_t, where 2147483648 does not fit.
    const Case cases[] = {
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
        {{40, 60, -30, -40}, {10, 20, 30, 40}},
        {{10, 60, 30, -40}, {10, 20, 30, 40}},
        {{kMax, kMax, kMax, kMax}, {2147483647.0f, 2147483647.0f, 2147483647.0f, 2147483647.0f}},
        {{0, 0, kMin, 0}, {-2147483648.0f, 0, 2147483648.0f, 0}},
    };
    for (const auto& c : cases) {
        const CircleBox b = circle_box(c.c);
        EXPECT_FLOAT_EQ(b.left, c.box.left);
        EXPECT_FLOAT_EQ(b.top, c.box.top);
        EXPECT_FLOAT_EQ(b.width, c.box.width);
        EXPECT_FLOAT_EQ(b.height, c.box.height);
    }
    const CircleBox b = circle_box({40, 60, -30, -40});
    EXPECT_EQ(b.centre(), (PointF{25, 40}));
    EXPECT_FLOAT_EQ(b.rx(), 15);
    EXPECT_FLOAT_EQ(b.ry(), 20);
}

TEST(Geometry, DistanceToSegment) {
    struct Case {
        PointF p, a, b;
        float d;
    };
    // The outer points form 3-4-5 triangles with the nearer end; the distance to the endless line
    // would be 4.
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3},      // beside the middle
        {{-3, 4}, {0, 0}, {10, 0}, 5},     // before the start: to the start point
        {{13, 4}, {0, 0}, {10, 0}, 5},     // past the end: to the end point
        {{3, 4}, {0, 0}, {0, 0}, 5},       // coinciding ends
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(distance_to_segment(c.p, c.a, c.b), c.d);
    // The longest segment of i32 coordinates: f32 keeps it finite, to within its precision.
    EXPECT_NEAR(distance_to_segment({0, 1000}, {-2147483648.0f, 0}, {2147483647.0f, 0}), 1000.0f, 50.0f);
}

TEST(Geometry, ScreenPointsMapIntoSaturatedDrawingCoordinates) {
    // The origin is subtracted before dividing by the scale: (110 - 10) / 2 = 50 and (220 - 20) /
    // 2 = 100.
    EXPECT_EQ(screen_to_drawing({110, 220}, {10, 20}, 2.0f), (PointF{50, 100}));
    EXPECT_EQ(screen_to_drawing({5, 5}, {10, 20}, 0.5f), (PointF{-10, -30}));

    struct Case {
        float in;
        int32_t out;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3.
    const Case cases[] = {
        {2.9f, 2}, {-2.9f, -2}, {kNan, 0}, {1e10f, kMax}, {-1e10f, kMin}, {kInf, kMax}, {-kInf, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(to_drawing_coord(c.in), c.out) << c.in;
    // A canvas of no scale sends every point off to the limits, never into undefined casts.
    const PointF far = screen_to_drawing({1, -1}, {0, 0}, 0.0f);
    EXPECT_EQ(to_drawing_coord(far.x), kMax);
    EXPECT_EQ(to_drawing_coord(far.y), kMin);
    // 0 / 0 is NaN rather than an infinity, hence 0 and not a limit.
    EXPECT_EQ(to_drawing_coord(screen_to_drawing({0, 0}, {0, 0}, 0.0f).x), 0);
}

}  // namespace
}  // namespace interaction
