// The toolbar's size rules without a GUI context: icon sizes, fold levels at their limits, the
// row's widths, the minimum-window rules, the offset flash and when the row is usable.

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "ui/toolbar/layout.hpp"
#include "ui/toolbar/window_width.hpp"

namespace ui::toolbar {
namespace {

using interaction::ActiveTool;
using interaction::PointF;
using interaction::RectF;

// The width in points times the pixels per point decides, and 1366 pixels is the first width to
// get the large icons. So 1000 points at 1.5 give 1500 pixels and 30-point icons, although 1364
// points at 1.0 give only 20. An unknown monitor is treated as a wide one.
TEST(ToolbarIconSize, FollowsTheMonitorWidthInPhysicalPixels) {
    struct Case {
        std::optional<PointF> monitor;
        float ppp;
        float side;
    };
    const Case cases[] = {
        {PointF{1365, 768}, 1.0f, 20.0f},  {PointF{1366, 768}, 1.0f, 30.0f},
        {PointF{1000, 700}, 1.5f, 30.0f},  // 1500 pixels
        {PointF{1364, 700}, 1.0f, 20.0f},  {PointF{1920, 1080}, 1.0f, 30.0f},
        {std::nullopt, 1.0f, 30.0f},       // no monitor reported
    };
    for (const auto& c : cases) {
        EXPECT_EQ(icon_size(c.monitor, c.ppp), c.side) << (c.monitor ? c.monitor->x : -1.0f) << " @" << c.ppp;
    }
}

// With a pitch of 40 (30-point icons, padding 4) the limits of d = available - 40 are, without
// the record button: 994, 874, 780, 740, 660; with it one pitch more each.
TEST(ToolbarFold, LevelsStepAtTheirLimits) {
    constexpr float v = 40.0f;
    // The limits in the table hold for this pitch only, so a different one stops the test here
    // instead of failing every row.
    ASSERT_EQ(button_pitch(30.0f, 4.0f), v);
    struct Case {
        float d;
        bool record;
        unsigned level;
    };
    // Each limit belongs to the wider layout: 994 is still level 0 and 993.9 is level 1. With the
    // record button the limits are 1034, 914, 820, 780 and 700, so the same 994 now falls to level
    // 1.
    const Case cases[] = {
        {994.0f, false, 0}, {993.9f, false, 1}, {874.0f, false, 1}, {873.9f, false, 2},
        {780.0f, false, 2}, {779.9f, false, 3}, {740.0f, false, 3}, {739.9f, false, 4},
        {660.0f, false, 4}, {659.9f, false, 5}, {0.0f, false, 5},   {-50.0f, false, 5},
        {1034.0f, true, 0}, {1033.9f, true, 1}, {994.0f, true, 1},  {913.9f, true, 2},
        {819.9f, true, 3},  {779.9f, true, 4},  {699.9f, true, 5},
    };
    for (const auto& c : cases) {
        // The table lists d, the width left after one pitch, so the pitch is added back to get the
        // available width that fold_layout takes.
        EXPECT_EQ(fold_layout(c.d + v, v, c.record, 8.0f).fold_level, c.level) << c.d << " record " << c.record;
    }
    EXPECT_EQ(fold_layout(std::numeric_limits<float>::infinity(), v, false, 8.0f).fold_level, 0u);
    // NaN compares false with every limit, so the comparisons must be arranged so that a failed
    // one leaves the row unfolded.
    EXPECT_EQ(fold_layout(std::numeric_limits<float>::quiet_NaN(), v, false, 8.0f).fold_level, 0u);
}

// The fully folded row is 8 + 360 + 26 + 74 = 468 points and the unfolded one 8 + 920 + 74 = 1002.
// The record button is in both, so it adds one pitch of 40 to each.
TEST(ToolbarFold, WidthsAreTheRowFoldedAndUnfolded) {
    const FoldLayout plain = fold_layout(2000.0f, 40.0f, false, 8.0f);
    EXPECT_FLOAT_EQ(plain.narrowest, 8.0f + 9 * 40.0f + 26.0f + 74.0f);
    EXPECT_FLOAT_EQ(plain.full, 8.0f + 23 * 40.0f + 74.0f);
    const FoldLayout record = fold_layout(2000.0f, 40.0f, true, 8.0f);
    EXPECT_FLOAT_EQ(record.narrowest - plain.narrowest, 40.0f);
    EXPECT_FLOAT_EQ(record.full - plain.full, 40.0f);
}

TEST(ToolbarFold, GroupsFoldEditFirstAndMarkersLast) {
    // Per level: edit, case menu, animations, drawing, markers.
    const bool expected[6][5] = {
        {false, false, false, false, false}, {true, false, false, false, false}, {true, true, false, false, false},
        {true, true, true, false, false},    {true, true, true, true, false},    {true, true, true, true, true},
    };
    // Each level folds one more group and keeps the earlier ones folded. The order of the calls in
    // got must match the columns of expected.
    for (unsigned l = 0; l <= 5; ++l) {
        const bool got[5] = {edit_group_folded(l), case_menu_folded(l), animations_folded(l), drawing_folded(l),
                             markers_folded(l)};
        for (int g = 0; g < 5; ++g) EXPECT_EQ(got[g], expected[l][g]) << "level " << l << " group " << g;
    }
}

// Having an element selected or its text in editing leaves the row usable; a tool that is placing,
// moving, dragging or removing something disables it.
TEST(ToolbarEnabled, PlacementToolsDialogsAndTheLockDisableTheRow) {
    struct Case {
        ActiveTool tool;
        bool enabled;
    };
    const Case cases[] = {
        {ActiveTool::None, true},           {ActiveTool::ArrowSelected, true},
        {ActiveTool::TextBoxSelected, true}, {ActiveTool::EditText, true},
        {ActiveTool::CircleSelected, true},  {ActiveTool::OverlaySelected, true},
        {ActiveTool::PlaceMarker, false},    {ActiveTool::PlaceReluctorMarker, false},
        {ActiveTool::PlaceArrow, false},     {ActiveTool::PlaceTextBox, false},
        {ActiveTool::InsertCircle, false},   {ActiveTool::RemoveElement, false},
        {ActiveTool::MoveArrow, false},      {ActiveTool::DragMarker, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolbar_enabled(c.tool, false, false), c.enabled) << static_cast<int>(c.tool);
    }
    // ActiveTool::None enables the row by itself, so these two lines show that either flag alone
    // is enough to disable it.
    EXPECT_FALSE(toolbar_enabled(ActiveTool::None, true, false));
    EXPECT_FALSE(toolbar_enabled(ActiveTool::None, false, true));
}

// On from 0 to 0.12 s, off until 0.24 s, on again until 0.64 s, then finished; each moment of
// change belongs to the later phase. Repaints are requested until the end, since the next phase
// would otherwise wait for some other event to draw it.
TEST(ToolbarOffsetFlash, RedDarkRedThenOver) {
    struct Case {
        double t;
        bool on;
        bool finished;
    };
    const Case cases[] = {{0.0, true, false},  {0.119, true, false}, {0.12, false, false}, {0.2, false, false},
                          {0.24, true, false}, {0.639, true, false}, {0.64, false, true},  {5.0, false, true}};
    for (const auto& c : cases) {
        const OffsetFlash f = offset_flash(0.0, c.t);
        EXPECT_EQ(f.on, c.on) << c.t;
        EXPECT_EQ(f.finished, c.finished) << c.t;
        EXPECT_EQ(f.repaint, !c.finished) << c.t;
    }
    // Without a start time nothing is reported, not even finished, which sets an idle flash apart
    // from one that has just run out.
    const OffsetFlash idle = offset_flash(std::nullopt, 3.0);
    EXPECT_FALSE(idle.on || idle.finished || idle.repaint);
}

// The baseline is a settled window: its minimum of 562 has already been sent and its 800 points
// exceed it. Each test changes only the inputs its rule depends on.
class WindowWidth : public ::testing::Test {
protected:
    // narrowest + spacing + extra + 2 left = 500 + 8 + 38 + 16 = 562; full: 1000 -> 1062 + 24.
    WindowWidthInputs in() const {
        WindowWidthInputs i;
        i.narrowest = 500.0f;
        i.full = 1000.0f;
        i.item_spacing = 8.0f;
        i.extra = 38.0f;
        i.left = 8.0f;
        i.min_width_sent = 562.0f;
        // The area is 1600 × 900 and does not start at the origin, so centring that forgot to add
        // its corner would show.
        i.work_area = RectF{{100, 50}, {1700, 950}};
        i.content_size = {800, 600};
        return i;
    }
};

// A difference of exactly 1 is tolerated and 1.01 is not, which keeps small rounding changes from
// sending a new minimum again and again.
TEST_F(WindowWidth, MinimumIsResentOnlyWhenItMovesByMoreThanOnePoint) {
    auto i = in();
    i.min_width_sent = 561.0f;  // exactly 1 away
    EXPECT_FALSE(plan_window_width(i).min_width);
    i.min_width_sent = 560.99f;
    const auto c = plan_window_width(i);
    ASSERT_TRUE(c.min_width);
    EXPECT_FLOAT_EQ(*c.min_width, 562.0f);
    EXPECT_FALSE(c.inner_size);  // the window settles on its minimum first
    EXPECT_EQ(kMinWindowHeight, 240.0f);
}

// The row asks for 562 points but the area offers 540, so the minimum is cut to 540.
TEST_F(WindowWidth, MinimumNeverExceedsTheWorkArea) {
    auto i = in();
    i.work_area = RectF{{0, 0}, {540, 400}};
    i.min_width_sent = 0.0f;
    EXPECT_FLOAT_EQ(*plan_window_width(i).min_width, 540.0f);
}

// Only the width changes, from 400 to 562; the height of 600 is kept. The new corner is (100 +
// 519, 50 + 150) = (619, 200).
TEST_F(WindowWidth, NarrowWindowGrowsToItsMinimum) {
    auto i = in();
    i.content_size = {400, 600};
    const auto c = plan_window_width(i);
    ASSERT_TRUE(c.inner_size);
    EXPECT_EQ(*c.inner_size, (PointF{562, 600}));
    ASSERT_TRUE(c.outer_position);  // centred in the work area
    EXPECT_EQ(*c.outer_position, (PointF{100 + (1600 - 562) * 0.5f, 50 + (900 - 600) * 0.5f}));
    EXPECT_FALSE(c.fit_consumed);
}

// The target is the full row plus 24 spare points, 1086 here, cut to the work area's width when
// that is smaller. The request is used up even when no resize follows.
TEST_F(WindowWidth, FitOnceWidensToTheFullRowWithinTheWorkArea) {
    auto i = in();
    i.fit_once = true;
    auto c = plan_window_width(i);
    EXPECT_TRUE(c.fit_consumed);
    ASSERT_TRUE(c.inner_size);
    EXPECT_FLOAT_EQ(c.inner_size->x, 1062.0f + 24.0f);

    i.work_area = RectF{{0, 0}, {900, 700}};
    i.min_width_sent = 562.0f;
    c = plan_window_width(i);
    EXPECT_FLOAT_EQ(c.inner_size->x, 900.0f);

    // 1200 is more than the 900-point target: fitting only ever widens, so the window is not
    // shrunk.
    i.content_size = {1200, 600};  // already wider: consumed, nothing sent
    c = plan_window_width(i);
    EXPECT_TRUE(c.fit_consumed);
    EXPECT_FALSE(c.inner_size);
}

// The change from 0 to 562 sends a new minimum first. The fit request is left unconsumed so that a
// later call can still carry it out; using it up here would lose the one-time widening.
TEST_F(WindowWidth, FitWaitsWhileTheMinimumIsStillMoving) {
    auto i = in();
    i.fit_once = true;
    i.min_width_sent = 0.0f;
    const auto c = plan_window_width(i);
    EXPECT_TRUE(c.min_width);
    EXPECT_FALSE(c.fit_consumed);
}

// The minimum is 5000 + 62 = 5062, far beyond any usual screen, yet it stands because there is no
// area to limit it. Once it counts as sent, the 800-point window still grows, but without an area
// there is no position to compute.
TEST_F(WindowWidth, WithoutAMonitorNothingIsCappedOrCentred) {
    auto i = in();
    i.work_area.reset();
    i.narrowest = 5000.0f;
    i.min_width_sent = 0.0f;
    EXPECT_FLOAT_EQ(*plan_window_width(i).min_width, 5062.0f);
    i.min_width_sent = 5062.0f;
    const auto c = plan_window_width(i);
    ASSERT_TRUE(c.inner_size);
    EXPECT_FALSE(c.outer_position);
}

}  // namespace
}  // namespace ui::toolbar
