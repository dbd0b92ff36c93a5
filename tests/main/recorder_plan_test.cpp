/*
 * Checks the two pure calculations that set a recording's frame budget and its picture size, at
 * ordinary values and at the ends of their integer ranges.
 */
#include "main/recorder_plan.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qrv_main {
namespace {

TEST(RecorderPlan, FrameLimit) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t max_seconds;
        uint32_t fps;
        uint64_t expected;
    };
    // The last row is the smallest length whose product with 30 no longer fits in 64 bits.
    const Case cases[] = {
        {60, 30, 1800},
        {0, 30, 1},           // no length still allows one frame
        {10, 0, 10},          // fps 0 counts as 1 frame per second
        {0, 0, 1},
        {kMax, 2, kMax},      // saturates instead of wrapping
        {kMax / 30 + 1, 30, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recorder_frame_limit(c.max_seconds, c.fps), c.expected) << c.max_seconds << " x " << c.fps;
    }
}

// Odd sizes drop to the even number below, and 64 is the floor.
TEST(RecorderPlan, RecordedExtent) {
    EXPECT_EQ(recorded_extent(101), 100u);
    EXPECT_EQ(recorded_extent(30), 64u);
    EXPECT_EQ(recorded_extent(65), 64u);
    EXPECT_EQ(recorded_extent(0), 64u);
    EXPECT_EQ(recorded_extent(1920), 1920u);
    EXPECT_EQ(recorded_extent(std::numeric_limits<uint32_t>::max()), std::numeric_limits<uint32_t>::max() - 1);
}

}  // namespace
}  // namespace qrv_main
