// Geometry of a screen capture: canvas points to screen pixels, the monitor a capture is taken
// on, and the part of the request it covers.

#include "platform/screen_rect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using platform::PointRect;
using platform::ScreenRect;

// Runs tables of inputs through the conversion from canvas points to a screen rectangle and
// through the choice of a monitor, and compares whole results with expected ones. Each row has a
// name that is printed on failure, and the loops go on after a mismatch, so one run reports every
// wrong row. The two halves share no state, but the rectangle the first gives has the type of the
// request the second takes.
struct CanvasCase {
    const char* name;
    std::optional<float> inner_x, inner_y;
    PointRect canvas;
    float ppp;
    std::optional<ScreenRect> want;
};

// A canvas is two corners, not a corner and a size, and the window's corner is added before
// scaling. First row: x = (10 + 0) * 1.5 = 15, y = (20 + 40) * 1.5 = 90, width 100.6 * 1.5 =
// 150.9, cut to 150, height (90.6 - 40) * 1.5 = 75.9, cut to 75.
TEST(CanvasScreenRect, PointsBecomeTruncatedSaturatedPixels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CanvasCase cases[] = {
        {"fractional sizes truncate", 10, 20, {0, 40, 100.6f, 90.6f}, 1.5f, ScreenRect{15, 90, 150, 75}},
        {"99.9 px wide gives 99", 0, 0, {0, 0, 99.9f, 10}, 1, ScreenRect{0, 0, 99, 10}},
        {"under one pixel wide gives nothing", 0, 0, {0, 0, 0.9f, 50}, 1, std::nullopt},
        {"inverted canvas gives nothing", 0, 0, {50, 0, 10, 50}, 1, std::nullopt},
        {"position unknown", std::nullopt, 0, {0, 0, 500, 500}, 1, std::nullopt},
        {"negative window corner", -100.5f, -3, {0, 0, 10, 10}, 2, ScreenRect{-201, -6, 20, 20}},
        {"huge corner saturates", 3e9f, -3e9f, {0, 0, 10, 10}, 1,
         ScreenRect{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 10, 10}},
        {"huge size saturates", 0, 0, {0, 0, 1e10f, 10}, 1, ScreenRect{0, 0, 4294967295u, 10}},
        {"NaN corner gives 0", nan, 7, {0, 0, 10, 10}, 1, ScreenRect{0, 7, 10, 10}},
    };
    for (const CanvasCase& c : cases) {
        EXPECT_EQ(platform::canvas_screen_rect(c.inner_x, c.inner_y, c.canvas, c.ppp), c.want) << c.name;
    }
}

// Half a pixel truncates to width 0 and is still returned here, but an unknown position gives
// nothing in this variant too.
TEST(CanvasScreenRect, UncheckedVariantKeepsZeroSizes) {
    const auto r = platform::canvas_screen_rect_unchecked(5, 5, PointRect{0, 0, 0.5f, 10}, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (ScreenRect{5, 5, 0, 10}));
    EXPECT_FALSE(platform::canvas_screen_rect_unchecked(std::nullopt, 5, PointRect{0, 0, 10, 10}, 1));
}

// The monitor is an index into the row's own list, so the order of that list matters. The area
// stays in screen coordinates, not relative to the monitor.
struct MonitorCase {
    const char* name;
    std::vector<ScreenRect> monitors;
    ScreenRect request;
    std::optional<size_t> monitor;
    std::optional<ScreenRect> area;
};

// The monitor under the request's corner wins even when another holds more of it. Otherwise
// overlap decides: x 900 to 1100 leaves 60 columns on C1 and 140 on C2, so C2 wins; from 860 each
// gets 100.
TEST(CaptureMonitor, ChoosesByCornerThenLargestOverlap) {
    // A: 1920 × 1080 at the origin; B: 1280 × 1024 to its right; below A, after a 120 px gap,
    // C1 and C2 side by side.
    const ScreenRect a{0, 0, 1920, 1080}, b{1920, 0, 1280, 1024};
    const ScreenRect c1{0, 1200, 960, 600}, c2{960, 1200, 960, 600};
    const MonitorCase cases[] = {
        {"inside A", {a, b}, {100, 100, 400, 300}, 0, ScreenRect{100, 100, 400, 300}},
        {"corner on A, rest on B: clipped at A's edge", {a, b}, {1800, 100, 400, 300}, 0,
         ScreenRect{1800, 100, 120, 300}},
        {"corner on B", {a, b}, {2000, 10, 100, 100}, 1, ScreenRect{2000, 10, 100, 100}},
        {"corner in the gap: most overlap wins", {a, c1, c2}, {900, 1100, 200, 300}, 2,
         ScreenRect{960, 1200, 140, 200}},
        {"corner in the gap: most overlap wins, whatever the order", {a, c2, c1}, {900, 1100, 200, 300}, 1,
         ScreenRect{960, 1200, 140, 200}},
        {"corner in the gap: a tie goes to the later monitor", {a, c1, c2}, {860, 1100, 200, 300}, 2,
         ScreenRect{960, 1200, 100, 200}},
        {"corner in the gap: a tie goes to the later monitor (swapped)", {a, c2, c1}, {860, 1100, 200, 300}, 2,
         ScreenRect{860, 1200, 100, 200}},
        {"corner left of everything", {a, b}, {-50, 10, 100, 100}, 0, ScreenRect{0, 10, 50, 100}},
        {"outside every monitor", {a, b}, {5000, 5000, 100, 100}, std::nullopt, std::nullopt},
        {"touching an edge is no overlap", {a}, {1920, 0, 10, 10}, std::nullopt, std::nullopt},
        {"zero-size request", {a}, {10, 10, 0, 10}, std::nullopt, std::nullopt},
        {"no monitors", {}, {10, 10, 10, 10}, std::nullopt, std::nullopt},
        {"huge size from the corner does not overflow", {a},
         {std::numeric_limits<int32_t>::max() - 5, 0, 4294967295u, 10}, std::nullopt, std::nullopt},
        {"huge request from far left covers A", {a}, {std::numeric_limits<int32_t>::min(), 0, 4294967295u, 10}, 0,
         ScreenRect{0, 0, 1920, 10}},
    };
    for (const MonitorCase& c : cases) {
        EXPECT_EQ(platform::capture_monitor(c.monitors, c.request), c.monitor) << c.name;
        EXPECT_EQ(platform::capture_area(c.monitors, c.request), c.area) << c.name;
    }
}

}  // namespace
