// A repaint delay in seconds, as frame steps compute it from input times, becomes a deadline
// without overflowing the clock, whatever the subtraction gave.

#include "app/frame/host.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace app {
namespace {

TEST(FrameContext, RepaintDelayInSecondsIsKeptInRange) {
    struct Case {
        double seconds;
        double expected;
    };
    const Case cases[] = {
        {0.53, 0.53},
        {-2.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {1e300, 3600.0},
        {std::numeric_limits<double>::infinity(), 3600.0},
    };
    for (const Case& c : cases) {
        FrameContext ctx(nullptr, Clock::now(), 0.016, 0, false);
        ctx.request_repaint_after_seconds(c.seconds);
        ASSERT_TRUE(ctx.repaint_at()) << c.seconds;
        EXPECT_NEAR(std::chrono::duration<double>(*ctx.repaint_at() - ctx.now()).count(), c.expected, 1e-6)
            << c.seconds;
    }
    // The earliest request of the frame still wins.
    FrameContext ctx(nullptr, Clock::now(), 0.016, 0, false);
    ctx.request_repaint_after_seconds(2.0);
    ctx.request_repaint_after_seconds(0.25);
    ctx.request_repaint_after_seconds(1.0);
    EXPECT_NEAR(std::chrono::duration<double>(*ctx.repaint_at() - ctx.now()).count(), 0.25, 1e-6);
}

}  // namespace
}  // namespace app
