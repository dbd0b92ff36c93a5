/*
 * Checks the marker lines and labels, the pressure scale and the reluctor wheel ticks painted over
 * a drawing. Tests fill a DrawingState with markers, then either ask the calculating functions
 * directly or paint into a recording painter and compare texts, positions and colours. The
 * pressure values build on each other: the oscilloscope and atmospheric lines plus the transducer
 * calibration give the zero line, and that line gives the scale for relative pressure. The
 * calibration override is shared state, which the pressure fixture clears around its tests.
 */
#include "canvas/template_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/recording_painter.hpp"
#include "canvas/template_labels.hpp"
#include "fake_metrics.hpp"
#include "util/transducer.hpp"

namespace canvas {
namespace {

using elements::DrawingState;
using elements::Marker;
using elements::Orientation;
using elements::ReluctorWheelMarker;
using settings::PressureUnit;
using settings::TransducerType;

const testing::FakeMetrics kMetrics;

// The degrees matter for markers in the intermediate marker list, which are labelled with this
// stored value; the other vertical labels do not use it.
Marker vertical(int32_t x, int32_t degrees = 0) {
    Marker m;
    m.coordinate = x;
    m.degrees = degrees;
    m.orientation = Orientation::Vertical;
    return m;
}

Marker horizontal(int32_t y) {
    Marker m;
    m.coordinate = y;
    m.orientation = Orientation::Horizontal;
    return m;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

struct Painted {
    RecordingPainter painter;
    std::vector<std::string> texts;
};

// Returns the texts in painting order, which some tests compare as a whole.
std::vector<std::string> label_texts(const DrawingState& d, const settings::Settings& s) {
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_template_labels(ctx, d, s);
    return p.texts();
}

TEST(TemplateLabels, IntermediateVerticalDegreesFollowThe360Point) {
    DrawingState d = DrawingState::empty();
    d.vertical_marker_zero_degrees = vertical(100);
    d.vertical_marker_720_degrees = vertical(820);
    d.degree_offset_360 = 10;  // x360 = 100 + 360 + 10 = 470, away from the midpoint
    // Each half is interpolated on its own: 285 is midway between 100 and 470, hence 180°, and 645
    // midway between 470 and 820, hence 540°. A single scale over the full width would give 185°
    // for 285.
    d.intermediate_vertical_markers = {vertical(470), vertical(285), vertical(645), vertical(100), vertical(820)};
    // The label comes from the stored 180; interpolating at 300 would give 194°.
    d.intermediate_vertical_marker_list = std::vector<Marker>{vertical(300, 180)};
    EXPECT_EQ(x360_position(d), 470);

    const auto texts = label_texts(d, settings::Settings::defaults());
    const std::vector<std::string> want{"0°", "720°", "360°", "180°", "540°", "0°", "720°", "180°"};
    EXPECT_EQ(texts, want);

    // Interpolation truncates; a degenerate half gives NaN or infinity and still a label.
    EXPECT_EQ(degree_label(interpolated_degrees(101, 100, 820, 470)), "0°");
    // With the 360 point on the zero marker the first half has no width, so −50 / 0 is minus
    // infinity, which is held at the lowest 32-bit integer. NaN becomes 0.
    EXPECT_EQ(degree_label(interpolated_degrees(50, 100, 820, 100)), "-2147483648°");
    EXPECT_EQ(degree_label(std::numeric_limits<double>::quiet_NaN()), "0°");
}

TEST(TemplateLabels, WithOnlyTheZeroMarkerOnlyListMarkersAreLabelled) {
    DrawingState d = DrawingState::empty();
    d.vertical_marker_zero_degrees = vertical(100);
    d.intermediate_vertical_markers = {vertical(300)};
    d.intermediate_vertical_marker_list = std::vector<Marker>{vertical(400, 540)};
    // Without the 720 marker there is nothing to interpolate against, so the marker at 300 stays
    // unlabelled, while the list marker brings its own degrees.
    EXPECT_EQ(label_texts(d, settings::Settings::defaults()), (std::vector<std::string>{"0°", "540°"}));
}

TEST(TemplateLabels, LabelPlacementAndColourByList) {
    DrawingState d = DrawingState::empty();
    d.vertical_marker_zero_degrees = vertical(100);
    d.vertical_marker_zero_degrees->label_offset = 5;
    d.horizontal_marker_zero_oscilloscope = horizontal(400);
    d.intermediate_vertical_marker_list = std::vector<Marker>{vertical(300, 180)};
    auto s = settings::Settings::defaults();
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    // The returned rects run parallel to the painted texts, one for each label in the same order.
    const std::vector<Rect> rects = paint_template_labels(ctx, d, s);
    const auto t = p.all<PaintedText>();
    ASSERT_EQ(t.size(), 3u);
    // Where each label went, for what must keep clear of them.
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[i].min, t[i].origin) << i;
        // One line of 14-point text: 14 · 1.25.
        EXPECT_FLOAT_EQ(rects[i].height(), 17.5f) << i;
    }
    // Bottom-left anchored 14-point text: the line box is 17.5 tall.
    EXPECT_EQ(t[0].origin, (Vec2{104.0f, 115.0f - 17.5f}));  // 110 + 5
    EXPECT_EQ(t[0].color, s.primary_rulers_color);
    // Vertical labels start 4 to the right of their line. List markers have their label bottom at
    // 90, clear of the 110 used for the zero marker.
    EXPECT_EQ(t[1].origin, (Vec2{304.0f, 90.0f - 17.5f}));  // list marker: 90
    EXPECT_EQ(t[2].text, "0 V");
    // Labels of horizontal lines start at x 40 with their bottom 2 above the line: 400 − 2 = 398.
    EXPECT_EQ(t[2].origin, (Vec2{40.0f, 398.0f - 17.5f}));
    EXPECT_EQ(t[2].size, 14.0f);
}

TEST(TemplateLabels, PressureLabelTable) {
    struct Case {
        HorizontalLabelKind kind;
        double value;
        PressureUnit unit;
        const char* text;
    };
    // Bar is the unit with special cases: 1.023 bar atmospheric is written as 1023 mbar without
    // decimals and −0.25 bar relative as −250 mbar, while 0.26 bar stays in bar. The other units
    // keep one decimal, so −51.16 becomes −51.2.
    const Case cases[] = {
        {HorizontalLabelKind::Oscilloscope, 0.0, PressureUnit::KPA, "0 V"},
        {HorizontalLabelKind::Atmospheric, 102.3, PressureUnit::KPA, "Atm = 102.3 kPa"},
        {HorizontalLabelKind::Atmospheric, 14.8, PressureUnit::PSI, "Atm = 14.8 psi"},
        {HorizontalLabelKind::Atmospheric, 1.023, PressureUnit::BAR, "Atm = 1023 mbar"},
        {HorizontalLabelKind::Atmospheric, 1023.0, PressureUnit::MILLIBAR, "Atm = 1023.0 mbar"},
        {HorizontalLabelKind::Relative, -0.25, PressureUnit::BAR, "Rel = -250 mbar"},
        {HorizontalLabelKind::Relative, 0.26, PressureUnit::BAR, "Rel = 0.3 bar"},
        {HorizontalLabelKind::Relative, -51.16, PressureUnit::KPA, "Rel = -51.2 kPa"},
        {HorizontalLabelKind::Relative, 3.04, PressureUnit::PSI, "Rel = 3.0 psi"},
        {HorizontalLabelKind::Relative, -12.34, PressureUnit::MILLIBAR, "Rel = -12.3 mbar"},
    };
    for (const auto& c : cases) EXPECT_EQ(horizontal_label(c.kind, c.value, c.unit), c.text);
    EXPECT_EQ(zero_line_label(PressureUnit::KPA), "0 kPa");
    EXPECT_EQ(zero_line_label(PressureUnit::PSI), "0 psi");
    // A zero line in bar is labelled in mbar, the same as for the millibar unit.
    EXPECT_EQ(zero_line_label(PressureUnit::BAR), "0 mbar");
    EXPECT_EQ(zero_line_label(PressureUnit::MILLIBAR), "0 mbar");
}

class PressureScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The override is global and outlives a test, so it is cleared both here and in TearDown;
        // a leftover one would move the zero line of later tests.
        transducer::set_override({});
        // Y grows downwards: the atmospheric line at 200 lies above the 0 V line at 400, and the
        // 200 units between them stand for the voltage at atmospheric pressure.
        d.horizontal_marker_zero_oscilloscope = horizontal(400);
        d.horizontal_marker_atmospheric_pressure = horizontal(200);
        s.transducer_type = TransducerType::ZXQ;
        s.pressure_unit = PressureUnit::KPA;
        s.atmospheric_pressure = 102.3;
    }
    void TearDown() override { transducer::set_override({}); }
    DrawingState d = DrawingState::empty();
    settings::Settings s = settings::Settings::defaults();
};

// m = 102.3 / 0.156 + 210 = 865.77 mV; the zero line lies at 400 − 200 × 210 / 865.77 = 351.49.
TEST_F(PressureScaleTest, ZeroLineFromTheCalibration) {
    // Zero pressure still gives 210 mV, so the zero line lies above the 0 V line, by 200 · 210 /
    // 865.77 = 48.51.
    auto zero = transducer_zero_marker(d, s);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->coordinate, 351);
    EXPECT_TRUE(zero->dashed);
    EXPECT_EQ(zero->orientation, Orientation::Horizontal);

    s.pressure_unit = PressureUnit::PSI;
    s.atmospheric_pressure = 14.8;
    // 14.8 psi is about 102.04 kPa, close enough to the first case for the line to land on the
    // same coordinate.
    EXPECT_EQ(transducer_zero_marker(d, s)->coordinate, 351);

    // The override replaces both values for whatever type is selected.
    transducer::set_override({true, 500.0, 0.5});
    s.pressure_unit = PressureUnit::KPA;
    // The override's numbers are an offset of 500 mV and a sensitivity of 0.5 mV per unit here: m
    // = 100 / 0.5 + 500.
    s.atmospheric_pressure = 100.0;  // m = 700: 400 − 200 × 5 / 7 = 257.14
    EXPECT_EQ(transducer_zero_marker(d, s)->coordinate, 257);
}

TEST_F(PressureScaleTest, RelativePressureScale) {
    // Zero line at 351: −P there, 0 on the atmospheric line, linear between.
    EXPECT_DOUBLE_EQ(*relative_pressure(200, d, s), 0.0);
    // The scale uses the zero line's whole coordinate, 351, rather than the exact 351.49;
    // otherwise this would miss −102.3 by far more than the tolerance.
    EXPECT_NEAR(*relative_pressure(351, d, s), -102.3, 1e-9);
    // 49 is as far above the atmospheric line as 351 is below it, 151 units, so the scale carries
    // on in a straight line beyond the two reference lines.
    EXPECT_NEAR(*relative_pressure(49, d, s), 102.3, 1e-9);

    d.intermediate_horizontal_markers = {horizontal(351), horizontal(49)};
    const auto texts = label_texts(d, s);
    EXPECT_TRUE(has(texts, "Rel = -102.3 kPa"));
    EXPECT_TRUE(has(texts, "Rel = 102.3 kPa"));
    EXPECT_TRUE(has(texts, "Atm = 102.3 kPa"));
    EXPECT_TRUE(has(texts, "0 kPa"));
}

TEST_F(PressureScaleTest, NoTransducerRemovesZeroLineAndRelativeLabels) {
    d.intermediate_horizontal_markers = {horizontal(300)};
    // Without a transducer type there is no calibration, hence no zero line, and without that line
    // no relative scale. The atmospheric label remains because it shows the setting itself.
    s.transducer_type.reset();
    EXPECT_FALSE(transducer_zero_marker(d, s));
    EXPECT_FALSE(relative_pressure(300, d, s));
    EXPECT_EQ(label_texts(d, s), (std::vector<std::string>{"0 V", "Atm = 102.3 kPa"}));

    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    // The added marker loses its label but keeps its line, since drawing a line needs no pressure
    // value.
    paint_template_lines(ctx, d, s, {{0, 0}, {800, 600}});
    EXPECT_EQ(p.all<PaintedLine>().size(), 3u);  // the two primary lines and the added one
}

// Both lines on one coordinate leave the relative scale without a span: no label, no NaN.
TEST_F(PressureScaleTest, CoincidingLinesSkipTheRelativeLabel) {
    d.horizontal_marker_atmospheric_pressure = horizontal(400);
    d.intermediate_horizontal_markers = {horizontal(300)};
    // With no distance between the lines the offset is zero too, so the zero line falls on the
    // same coordinate. It still exists; it is the relative scale, which would divide by 400 − 400,
    // that is left out.
    EXPECT_EQ(transducer_zero_marker(d, s)->coordinate, 400);
    EXPECT_FALSE(relative_pressure(300, d, s));
    for (const auto& t : label_texts(d, s)) EXPECT_EQ(t.find("Rel"), std::string::npos) << t;
}

TEST_F(PressureScaleTest, ZeroLineLabelBesideTheLine) {
    s.pressure_unit = PressureUnit::BAR;
    s.atmospheric_pressure = 1.023;
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_template_labels(ctx, d, s);
    const auto t = p.all<PaintedText>();
    const auto zero = transducer_zero_marker(d, s);
    ASSERT_TRUE(zero);
    ASSERT_FALSE(t.empty());
    // The zero line's label is painted last, so it is found at the back of the texts.
    EXPECT_EQ(t.back().text, "0 mbar");
    EXPECT_EQ(t.back().origin, (Vec2{40.0f, static_cast<float>(zero->coordinate) - 2.0f - 17.5f}));
    EXPECT_EQ(t.back().color, s.primary_rulers_color);
}

TEST(TemplateLines, SolidAndDashedLinesAcrossThePaintRect) {
    const Rect r{{0, 0}, {200, 100}};
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    Marker m = vertical(50);
    m.dashed = true;
    paint_marker_line(ctx, m, {1, 2, 3, 255}, r);
    auto lines = p.all<PaintedLine>();
    // A dash is 8 long and the next starts 16 after it. The seventh starts at 96 and is cut off at
    // the rect's edge, 100.
    ASSERT_EQ(lines.size(), 7u);  // at 0, 16, …, 96
    EXPECT_EQ(lines[0].a, (Vec2{50, 0}));
    EXPECT_EQ(lines[0].b, (Vec2{50, 8}));
    EXPECT_EQ(lines[6].a, (Vec2{50, 96}));
    EXPECT_EQ(lines[6].b, (Vec2{50, 100}));
    EXPECT_EQ(lines[0].width, 1.5f);

    // The painter keeps collecting, so without this the dashes above would be counted with the
    // solid line.
    p.clear();
    Marker h = horizontal(30);
    h.highlighted = true;
    paint_marker_line(ctx, h, {1, 2, 3, 255}, r);
    lines = p.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].a, (Vec2{0, 30}));
    EXPECT_EQ(lines[0].b, (Vec2{200, 30}));
    // Highlighting doubles the width from 1.5 to 3.
    EXPECT_EQ(lines[0].width, 3.0f);
}

// A paint rect read from a file may be enormous: only the dashes inside the clip are painted.
TEST(TemplateLines, DashesOfAHugeRectStayWithinTheClip) {
    RecordingPainter p({}, {{0, 0}, {500, 500}});
    PaintContext ctx{p, kMetrics};
    Marker m = horizontal(10);
    m.dashed = true;
    // Over its full length this line would have 4e9 / 16 = 250 million dashes. The 500-wide clip
    // holds about 500 / 16 = 31, and the upper bound leaves room for dashes at its edges.
    paint_marker_line(ctx, m, {1, 2, 3, 255}, {{-2e9f, -2e9f}, {2e9f, 2e9f}});
    const auto lines = p.all<PaintedLine>();
    EXPECT_GE(lines.size(), 31u);
    EXPECT_LE(lines.size(), 34u);
}

TEST(TemplateLines, OrderOfLinesAndTheirColours) {
    DrawingState d = DrawingState::empty();
    // Each marker's coordinate is its expected place in the painting order, so the recorded
    // coordinates must simply count from 1 to 6.
    d.vertical_marker_zero_degrees = vertical(1);
    d.vertical_marker_720_degrees = vertical(2);
    d.intermediate_vertical_marker_list = std::vector<Marker>{vertical(3)};
    d.intermediate_vertical_markers = {vertical(4)};
    d.intermediate_horizontal_markers = {horizontal(5)};
    d.horizontal_marker_zero_oscilloscope = horizontal(6);
    auto s = settings::Settings::defaults();
    s.primary_rulers_color = {1, 0, 0, 255};
    s.secondary_rulers_color = {2, 0, 0, 255};
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_template_lines(ctx, d, s, {{0, 0}, {10, 10}});
    const auto lines = p.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 6u);
    const float coords[] = {1, 2, 3, 4, 5, 6};
    // List markers share the primary colour with the main lines; the two kinds of plain
    // intermediate markers at 4 and 5 use the secondary one.
    const uint8_t reds[] = {1, 1, 1, 2, 2, 1};
    for (size_t i = 0; i < 6; ++i) {
        // The first four lines are vertical and are told apart by x, the last two by y.
        const bool v = i < 4;
        EXPECT_EQ(v ? lines[i].a.x : lines[i].a.y, coords[i]) << i;
        EXPECT_EQ(lines[i].color.r, reds[i]) << i;
    }
}

class ReluctorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The numbering divides the distance between the two markers by the full count, missing
        // teeth included: 600 / 60 = 10 per tooth.
        d.reluctor_wheel_first_tooth = ReluctorWheelMarker{100, false, 0};
        d.reluctor_wheel_last_tooth = ReluctorWheelMarker{700, false, 0};
        d.reluctor_wheel_teeth_count = 60;
        d.reluctor_wheel_missing_teeth_count = 2;
        d.reluctor_wheel_marker_y = 500;
        d.reluctor_wheel_marker_height = 40;
    }
    DrawingState d = DrawingState::empty();
};

// 60 teeth, 2 missing, first and last tooth 600 apart.
TEST_F(ReluctorTest, ToothNumbers) {
    // (400 − 100) / 10 + 1 = 31, as the first tooth counts as number 1.
    EXPECT_EQ(reluctor_tooth_label(400, d), "31");
    EXPECT_EQ(reluctor_tooth_label(680, d), "-");  // n = 59 > 58
    EXPECT_EQ(reluctor_tooth_label(100, d), "1");
    EXPECT_EQ(reluctor_tooth_label(60, d), "-");  // n = −3 + 1200: beyond the teeth

    auto no_last = d;
    no_last.reluctor_wheel_last_tooth.reset();
    // Three outcomes must be kept apart: "?" when the last tooth or the count is not set, "-" for
    // a position outside the 58 present teeth, and an empty result when the numbering has no span.
    EXPECT_EQ(reluctor_tooth_label(400, no_last), "?");
    auto no_count = d;
    no_count.reluctor_wheel_teeth_count.reset();
    EXPECT_EQ(reluctor_tooth_label(400, no_count), "?");
}

// No teeth, or first and last tooth on one point, leave the numbering without a span: the
// label is skipped, the tick is still painted.
TEST_F(ReluctorTest, DegenerateNumberingSkipsTheLabel) {
    auto zero = d;
    zero.reluctor_wheel_teeth_count = 0;
    // A count of zero is a value that was set, so it does not give "?" but no label at all.
    EXPECT_FALSE(reluctor_tooth_label(400, zero));
    auto same = d;
    same.reluctor_wheel_last_tooth->x = 100;
    EXPECT_FALSE(reluctor_tooth_label(400, same));

    same.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{400, false, 0}};
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_reluctor_markers(ctx, same, settings::Settings::defaults());
    EXPECT_EQ(p.all<PaintedLine>().size(), 3u);
    // Both texts come from the first and last tooth markers, whose "1" does not depend on the
    // numbering; the marker at 400 adds just its tick.
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(ReluctorTest, TicksAndLabelsInOrderAndColour) {
    d.reluctor_wheel_first_tooth->highlighted = true;
    d.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{400, false, -5}};
    auto s = settings::Settings::defaults();
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_reluctor_markers(ctx, d, s);
    // Ticks come in the order first tooth, last tooth, intermediate markers, and the labels follow
    // the same order.
    const auto lines = p.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].a, (Vec2{100, 500}));
    // The tick rises from the marker's y by its height: 500 − 40 = 460.
    EXPECT_EQ(lines[0].b, (Vec2{100, 460}));
    EXPECT_EQ(lines[0].width, 3.0f);
    EXPECT_EQ(lines[0].color, s.primary_reluctor_wheel_markers_color);
    EXPECT_EQ(lines[2].color, s.intermediate_reluctor_wheel_markers_color);
    const auto t = p.all<PaintedText>();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].text, "31");
    // Bottom centre at (400, 500 − 40 − 15 − 5); "31" is 12 wide and 15 tall at 12 points.
    EXPECT_EQ(t[2].origin, (Vec2{394.0f, 440.0f - 15.0f}));
    // Reluctor labels use 12 points, smaller than the 14 of the ruler labels.
    EXPECT_EQ(t[2].size, 12.0f);
}

}  // namespace
}  // namespace canvas
