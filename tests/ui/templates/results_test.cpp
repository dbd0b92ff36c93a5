/*
 * Checks how a confirmed dialog reaches the drawing. Without a result take_cylinders_result does
 * nothing; with one, both take functions use it up, push an undo snapshot, change the drawing and
 * return what the canvas should do next. The geometry is also tested apart from them, with
 * canvases so large that the sums would overflow int32_t.
 */
#include "ui/templates/results.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "ui/settings_sandbox.hpp"

namespace ui {
namespace {

using elements::DrawingState;
using elements::PressureWaveformOverlays;
using elements::ReluctorWheelMarker;
using interaction::RectF;

PressureWaveformOverlays overlay(int32_t w, int32_t h) {
    PressureWaveformOverlays o;
    o.w = w;
    o.h = h;
    return o;
}

TEST(TemplateResults, OverlayCentredOnTheCanvas) {
    constexpr float kBig = 1e12f;
    struct Case {
        RectF canvas;
        int32_t w, h, x, y;
    };
    // The place is half of the extent minus the overlay's size: (1000 - 600) / 2 = 200 and (700 -
    // 160) / 2 = 270. An overlay wider than the canvas gets a negative x, (500 - 600) / 2 = -50.
    // The extent is limited to int32_t before the subtraction, and in the last case the
    // subtraction is limited as well, since the lowest value minus 600 would not fit.
    const Case cases[] = {
        {{{0, 0}, {1000, 700}}, 600, 160, 200, 270},
        {{{0, 0}, {500, 700}}, 600, 160, -50, 270},
        {{{0, 0}, {601, 700}}, 600, 160, 0, 270},     // 1 / 2 truncates
        {{{0, 0}, {599, 700}}, 600, 160, 0, 270},     // -1 / 2 truncates toward zero
        {{{40, 60}, {1040, 760}}, 600, 160, 200, 270},  // only the extents count
        {{{0, 0}, {1000.9f, 700.9f}}, 600, 160, 200, 270},
        {{{0, 0}, {kBig, 0}}, 600, 160, (std::numeric_limits<int32_t>::max() - 600) / 2, -80},
        {{{kBig, kBig}, {-kBig, -kBig}}, 600, 320, std::numeric_limits<int32_t>::min() / 2,
         std::numeric_limits<int32_t>::min() / 2},  // saturated, not wrapped
    };
    for (const auto& c : cases) {
        auto o = overlay(c.w, c.h);
        centre_overlay(o, c.canvas);
        EXPECT_EQ(o.x, c.x) << c.canvas.max.x;
        EXPECT_EQ(o.y, c.y) << c.canvas.max.y;
    }
}

class TakeResults : public ::testing::Test {
protected:
    ui_testing::SettingsSandbox sandbox;
    DrawingState drawing = DrawingState::empty();
    interaction::UndoHistory history;
    RectF canvas{{0, 0}, {1000, 700}};
};

TEST_F(TakeResults, CylindersOverlayColouredFromSettingsAndUndoable) {
    settings::update([](settings::Settings& s) { s.pw_color_power = util::Rgba8{1, 2, 3, 255}; });
    // Each of these values would show if the old overlay were changed in place instead of
    // replaced.
    auto old = overlay(10, 10);
    old.color_intake = util::Rgba8{9, 9, 9, 255};
    old.label_inside_drawing = false;
    drawing.pressure_waveform = old;
    const DrawingState before = drawing.clone();

    CylindersDialog dialog;
    // Nothing confirmed yet: no snapshot may be pushed, or calling this every frame would fill the
    // history.
    EXPECT_EQ(take_cylinders_result(dialog, drawing, history, canvas), CanvasFollowUp::None);
    EXPECT_TRUE(history.undo_stack().empty());

    cylinders_dialog::open(dialog);
    cylinders_dialog::confirm(dialog);
    EXPECT_EQ(take_cylinders_result(dialog, drawing, history, canvas), CanvasFollowUp::Idle);
    EXPECT_FALSE(dialog.result);
    ASSERT_TRUE(drawing.pressure_waveform);
    const auto& o = *drawing.pressure_waveform;
    // The default dialog has 4 cylinders and gives an overlay of 600 by 160.
    EXPECT_EQ(o.x, 200);
    EXPECT_EQ(o.y, 270);
    EXPECT_EQ(o.color_power, (util::Rgba8{1, 2, 3, 255}));
    EXPECT_FALSE(o.color_intake);  // the old overlay's colours and legend setting are gone
    EXPECT_FALSE(o.color_exhaust || o.color_compression);
    EXPECT_TRUE(o.label_inside_drawing);

    ASSERT_TRUE(history.undo(drawing));
    EXPECT_EQ(drawing, before);
}

TEST_F(TakeResults, ReluctorWheelMarkersAgainstTheCanvasEdges) {
    drawing.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{.x = 333}};
    drawing.reluctor_wheel_first_tooth = ReluctorWheelMarker{.x = 5};
    const DrawingState before = drawing.clone();

    ReluctorWheelDialog dialog;
    reluctor_wheel_dialog::open(dialog);
    reluctor_wheel_dialog::confirm(dialog);
    canvas = {{20, 40}, {1200.7f, 800.9f}};
    EXPECT_EQ(take_reluctor_wheel_result(dialog, drawing, history, canvas), CanvasFollowUp::PlaceFirstReluctorTooth);
    EXPECT_EQ(follow_up_hint(CanvasFollowUp::PlaceFirstReluctorTooth), "drag-and-drop-marker");
    EXPECT_FALSE(dialog.result);

    // The last tooth stands 120 from the right edge and the row 30 above the lower one, with the
    // edges cut to whole numbers first: 1200 - 120 = 1080 and 800 - 30 = 770.
    EXPECT_EQ(drawing.reluctor_wheel_first_tooth, (ReluctorWheelMarker{.x = 100, .highlighted = true}));
    EXPECT_EQ(drawing.reluctor_wheel_last_tooth, (ReluctorWheelMarker{.x = 1080, .highlighted = true}));
    EXPECT_EQ(drawing.reluctor_wheel_marker_y, 770);
    EXPECT_EQ(drawing.reluctor_wheel_marker_height, 50);
    EXPECT_EQ(drawing.reluctor_wheel_teeth_count, 60u);
    EXPECT_EQ(drawing.reluctor_wheel_missing_teeth_count, 2u);
    EXPECT_EQ(drawing.intermediate_reluctor_wheel_markers.size(), 1u);

    ASSERT_TRUE(history.undo(drawing));
    EXPECT_EQ(drawing, before);
}

TEST_F(TakeResults, ReluctorWheelEdgesSaturate) {
    place_reluctor_wheel_markers(drawing, {36, 1}, {{0, 0}, {1e12f, -1e12f}});
    // The edge is limited to int32_t before 120 is taken off. At the other end the subtraction
    // itself has to stop at the lowest value.
    EXPECT_EQ(drawing.reluctor_wheel_last_tooth->x, std::numeric_limits<int32_t>::max() - 120);
    EXPECT_EQ(drawing.reluctor_wheel_marker_y, std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace ui
