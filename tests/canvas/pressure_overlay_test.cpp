#include "canvas/pressure_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/colors.hpp"
#include "canvas/recording_painter.hpp"
#include "fake_metrics.hpp"

namespace canvas {
namespace {

using elements::PressureWaveformOverlays;

const testing::FakeMetrics kMetrics;
const Rect kPaintRect{{0, 0}, {1000, 800}};

// 4 cylinders firing 1-3-4-2 with cylinder 3 as reference; the cycle area is x 150 … 550,
// rows 50 tall from y 300 (bottom) up to y 100.
PressureWaveformOverlays four_cylinders() {
    PressureWaveformOverlays o;
    o.n_cylinders = 4;
    o.cylinders_sequence = {1, 3, 4, 2};
    o.pms = 3;
    o.x = 100;
    o.y = 100;
    o.w = 450;
    o.h = 200;
    o.label_inside_drawing = true;
    return o;
}

RecordingPainter paint(const PressureWaveformOverlays& o, OverlayPaintState state = {}) {
    RecordingPainter p;
    PaintContext ctx{p, kMetrics};
    paint_pressure_overlay(ctx, o, kPaintRect, state);
    return p;
}

std::vector<PaintedRectFilled> fills_in_color(const RecordingPainter& p, Rgba8 c) {
    std::vector<PaintedRectFilled> out;
    for (const auto& r : p.all<PaintedRectFilled>()) {
        if (r.color == c) out.push_back(r);
    }
    return out;
}

TEST(PressureOverlay, RowOrderStartsAtTheReferenceCylinder) {
    EXPECT_EQ(overlay_row_order(four_cylinders()), (std::vector<int32_t>{3, 4, 2, 1}));
    struct Case {
        std::vector<int32_t> seq;
        int32_t pms;
    };
    const Case invalid[] = {{{1, 3, 3, 2}, 3}, {{1, 3, 4, 2}, 0}, {{1, 3, 4, 2}, 5}, {{1, 3, 4}, 3}};
    for (const auto& c : invalid) {
        auto o = four_cylinders();
        o.cylinders_sequence = c.seq;
        o.pms = c.pms;
        EXPECT_TRUE(overlay_row_order(o).empty()) << c.pms;
    }
    // A reference that is in range but not in the sequence starts at the first entry.
    auto o = four_cylinders();
    o.cylinders_sequence = {1, 5, 4, 2};
    EXPECT_EQ(overlay_row_order(o), (std::vector<int32_t>{1, 5, 4, 2}));
}

TEST(PressureOverlay, StrokeBandsShiftByRowAndWrapAt720) {
    using B = std::vector<std::pair<double, double>>;
    auto bands = [](uint32_t s, uint32_t k, uint32_t n) {
        B out;
        for (const auto& b : stroke_bands(s, k, n)) out.emplace_back(b.from, b.to);
        return out;
    };
    EXPECT_EQ(bands(0, 0, 4), (B{{0, 180}}));
    EXPECT_EQ(bands(0, 1, 4), (B{{180, 360}}));
    EXPECT_EQ(bands(3, 1, 4), (B{{0, 180}}));  // 540 + 180 wraps to 0
    EXPECT_EQ(bands(2, 1, 3), (B{{600, 720}, {0, 60}}));
}

TEST(PressureOverlay, FourCylindersFiring1342) {
    const auto p = paint(four_cylinders());
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"3", "4", "2", "1", "Pow", "Exh", "Int", "Cmp"}));

    const auto texts = p.all<PaintedText>();
    EXPECT_EQ(texts[0].color, premultiplied(255, 0, 0, 254));  // the reference cylinder
    EXPECT_EQ(texts[1].color, premultiplied(0, 0, 0, 254));
    EXPECT_EQ(texts[0].size, 25.0f);  // half the row height
    // The bottom row's number is centred at (125, 275).
    EXPECT_FLOAT_EQ(texts[0].origin.y + texts[0].size * 1.25f / 2.0f, 275.0f);

    // One red arrow head beside the reference number.
    const auto heads = p.all<PaintedPolygon>();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].color, premultiplied(255, 0, 0, 254));

    // Label cells in the column, one per row.
    EXPECT_EQ(fills_in_color(p, {220, 220, 220, 100}).size(), 4u);

    // Power: the first quarter in the bottom row, one quarter further right in each row up.
    const auto power = fills_in_color(p, {255, 0, 0, 100});
    ASSERT_EQ(power.size(), 4u);
    const float xs[] = {150, 250, 350, 450};
    const float tops[] = {250, 200, 150, 100};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(power[k].rect.min.x, xs[k]) << k;
        EXPECT_EQ(power[k].rect.max.x, xs[k] + 100.0f) << k;
        EXPECT_EQ(power[k].rect.min.y, tops[k]) << k;
        EXPECT_EQ(power[k].rect.max.y, tops[k] + 50.0f) << k;
    }
    // Compression in row 1 wraps around to the start of the cycle.
    const auto compression = fills_in_color(p, {255, 255, 0, 100});
    EXPECT_EQ(compression[1].rect.min.x, 150.0f);

    // Grid: three columns and three rows, plus the separator; the frame as a stroke.
    std::vector<float> verticals, horizontals;
    for (const auto& l : p.all<PaintedLine>()) {
        if (l.color != Rgba8{0, 0, 0, 255}) continue;
        if (l.a.x == l.b.x) verticals.push_back(l.a.x);
        else horizontals.push_back(l.a.y);
    }
    EXPECT_EQ(verticals, (std::vector<float>{150, 250, 350, 450}));
    EXPECT_EQ(horizontals, (std::vector<float>{150, 200, 250}));
    ASSERT_EQ(p.all<PaintedRectStroke>().size(), 1u);
    EXPECT_EQ(p.all<PaintedRectStroke>()[0].rect, (Rect{{100, 100}, {550, 300}}));
}

TEST(PressureOverlay, InvalidOrderStillPaintsBandsGridAndNames) {
    auto o = four_cylinders();
    o.cylinders_sequence = {1, 3, 3, 2};
    const auto p = paint(o);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"Pow", "Exh", "Int", "Cmp"}));
    EXPECT_TRUE(fills_in_color(p, {220, 220, 220, 100}).empty());
    EXPECT_EQ(fills_in_color(p, {255, 0, 0, 100}).size(), 4u);
    EXPECT_TRUE(p.all<PaintedPolygon>().empty());
}

TEST(PressureOverlay, OneCylinderHasNoGridLines) {
    PressureWaveformOverlays o = four_cylinders();
    o.n_cylinders = 1;
    o.cylinders_sequence = {1};
    o.pms = 1;
    const auto p = paint(o);
    size_t grid = 0;
    for (const auto& l : p.all<PaintedLine>()) grid += l.color == Rgba8{0, 0, 0, 255} && l.a.x != 150.0f;
    EXPECT_EQ(grid, 0u);
    // Power, exhaust, intake, compression side by side in the one row.
    const Rgba8 strokes[] = {{255, 0, 0, 100}, {165, 112, 42, 100}, {0, 255, 0, 100}, {255, 255, 0, 100}};
    for (int s = 0; s < 4; ++s) {
        const auto f = fills_in_color(p, strokes[s]);
        ASSERT_EQ(f.size(), 1u) << s;
        EXPECT_EQ(f[0].rect.min.x, 150.0f + 100.0f * s);
    }
}

TEST(PressureOverlay, LegendOutsideSitsAtTheBottomLeftOfThePaintRect) {
    auto o = four_cylinders();
    o.label_inside_drawing = false;
    o.color_intake = Rgba8{0, 0, 255, 30};  // filled at alpha 100 all the same
    const auto p = paint(o);
    const auto swatches = fills_in_color(p, {0, 0, 255, 100});
    ASSERT_EQ(swatches.size(), 5u);  // four bands and the legend swatch
    EXPECT_EQ(swatches.back().rect, (Rect{{85, 765}, {125, 795}}));
    const auto texts = p.all<PaintedText>();
    const auto& intake = texts[6];
    EXPECT_EQ(intake.text, "Int");
    EXPECT_FLOAT_EQ(intake.origin.y + 17.5f / 2.0f, 780.0f);
    EXPECT_EQ(intake.color, premultiplied(0, 0, 0, 254));
}

TEST(PressureOverlay, SelectionFrame) {
    auto frame_colors = [](OverlayPaintState st) {
        std::vector<Rgba8> out;
        for (const auto& l : paint(four_cylinders(), st).all<PaintedLine>()) {
            if (l.width == 1.5f) out.push_back(l.color);
        }
        return out;
    };
    EXPECT_TRUE(frame_colors({}).empty());
    const auto hovered = frame_colors({true, false});
    ASSERT_FALSE(hovered.empty());
    EXPECT_EQ(hovered[0], kHoveredFrameColor);
    EXPECT_EQ(frame_colors({true, true})[0], kSelectedFrameColor);
}

// An overlay read from a file may claim 2^32 − 1 cylinders: rows are capped at one unit each.
TEST(PressureOverlay, HugeCylinderCountsAreCapped) {
    auto o = four_cylinders();
    o.n_cylinders = 0xFFFFFFFFu;
    o.cylinders_sequence.clear();
    EXPECT_EQ(overlay_painted_rows(o), 200u);
    const auto p = paint(o);
    EXPECT_LT(p.commands.size(), 5000u);

    o.w = 52;  // two units of cycle width: two rows at most
    EXPECT_EQ(overlay_painted_rows(o), 2u);
    o.n_cylinders = 0;
    EXPECT_EQ(overlay_painted_rows(o), 0u);
    EXPECT_TRUE(paint(o).commands.empty());
}

// Only the rows and grid lines that reach into the clip are painted.
TEST(PressureOverlay, RowsOutsideTheClipAreSkipped) {
    auto o = four_cylinders();
    o.n_cylinders = 100000;
    o.h = 2000000;
    o.w = 2000050;
    RecordingPainter p({}, {{0, 0}, {800, 600}});
    PaintContext ctx{p, kMetrics};
    paint_pressure_overlay(ctx, o, kPaintRect, {});
    EXPECT_LT(p.commands.size(), 3000u);
}

}  // namespace
}  // namespace canvas
