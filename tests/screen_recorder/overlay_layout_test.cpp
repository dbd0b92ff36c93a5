/*
 * Checks the bar's text, hit test and placement and the border's dash geometry as plain
 * calculations, with no window opened. The placement cases tie the two together: they expect the
 * bar to keep clear of the dashes around the region.
 */
#include <gtest/gtest.h>

#include "screen-recorder/src/recording_border.hpp"
#include "screen-recorder/src/recording_overlay.hpp"

namespace {

namespace ov = util::recording_overlay;
namespace border = util::recording_border;
using screen_recorder::CaptureRegion;

// Minutes do not roll over into hours, so 6000 s reads 100:00. The rate comes in tenths and is
// cut, not rounded: 599 gives 59.
TEST(RecordingOverlay, BarText) {
    EXPECT_EQ(ov::rec_text(125, 300), "REC 02:05  30fps \u00b7 ESC");
    EXPECT_EQ(ov::rec_text(6000, 300), "REC 100:00  30fps \u00b7 ESC");
    EXPECT_EQ(ov::rec_text(0, 599), "REC 00:00  59fps \u00b7 ESC");
}

TEST(RecordingOverlay, StopSquareIsFourToTwentyEightInclusive) {
    struct Case {
        int32_t x, y;
        bool hit;
    };
    const Case cases[] = {{4, 4, true}, {28, 28, true}, {16, 16, true}, {29, 10, false},
                          {3, 10, false}, {10, 29, false}, {10, 3, false}, {-4, -4, false}};
    for (const auto& c : cases) EXPECT_EQ(ov::hits_stop_square(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(RecordingOverlay, BarStaysOutsideTheRecordedRegionAndItsBorder) {
    struct Case {
        const char* name;
        CaptureRegion region;
        bool capturable;
        ov::Position want;
    };
    // Monitor 1920 × 1080; the REC bar is 250 wide, centred at x = 835.
    const Case cases[] = {
        {"region below the bar", {100, 100, 640, 480}, false, {835, 8}},
        {"region under the bar, room above it", {600, 42, 640, 480}, false, {835, 2}},
        {"region from the top: just below it", {600, 0, 640, 480}, false, {835, 488}},
        {"tall region: to its right", {600, 0, 640, 1080}, false, {1248, 8}},
        {"tall region reaching the right edge: to its left", {1000, 0, 920, 1080}, false, {742, 8}},
        {"whole monitor: stays at the top", {0, 0, 1920, 1080}, false, {835, 8}},
        {"capturable: always at the top", {600, 0, 640, 480}, true, {835, 8}},
        {"border starts just below the bar", {0, 44, 1920, 600}, false, {835, 8}},
        {"border one pixel into the bar", {0, 43, 1920, 600}, false, {835, 3}},
    };
    // A bar moved off its usual place keeps 8 px from the region, 4 for the border and 4 as a gap.
    // With the region at y = 43 the border starts at 39, above the bar's bottom edge 8 + 32 = 40,
    // so the bar moves to 43 - 8 - 32 = 3. At 44 they only touch and it stays.
    for (const auto& c : cases) {
        const auto p = ov::bar_position(ov::kRecWidth, 1920, 1080, c.region, c.capturable);
        EXPECT_EQ(p.x, c.want.x) << c.name;
        EXPECT_EQ(p.y, c.want.y) << c.name;
    }
    // A narrow monitor: the bar starts at 0.
    EXPECT_EQ(ov::bar_position(ov::kMessageWidth, 300, 200, CaptureRegion{0, 150, 64, 50}, false).x, 0);
}

// Dashes are 10 long and start every 17 while the start lies before the side's end: 95 is below
// 100, but 71 is past 70. The order top, bottom, left, right is compared too, and makes d[5] the
// last top dash.
TEST(RecordingBorder, DashesOf90By50At10_20) {
    const auto d = border::dashes(10, 20, 90, 50);
    std::vector<border::Rect> want;
    for (int x : {10, 27, 44, 61, 78, 95}) want.push_back({x, 16, std::min(x + 10, 100), 20});
    for (int x : {10, 27, 44, 61, 78, 95}) want.push_back({x, 70, std::min(x + 10, 100), 74});
    for (int y : {20, 37, 54}) want.push_back({6, y, 10, y + 10});
    for (int y : {20, 37, 54}) want.push_back({100, y, 104, y + 10});
    EXPECT_EQ(d, want);
    EXPECT_EQ(d[5].right - d[5].left, 5) << "the last top dash is cut at the corner";
}

TEST(RecordingBorder, ZeroSidesGetNoDashes) {
    EXPECT_TRUE(border::dashes(10, 10, 0, 0).empty());
    // Starts 0 and 17 fit and 34 does not, so two dashes per long side.
    const auto flat = border::dashes(0, 0, 34, 0);  // no height: only top and bottom dashes
    ASSERT_EQ(flat.size(), 4u);
    for (const auto& r : flat) EXPECT_TRUE(r.top == -4 || r.top == 0);
}

}  // namespace
