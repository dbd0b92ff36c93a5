/*
 * Checks the functions that turn the overlay's command line into settings, and those settings into
 * window positions, a frame rate in tenths and a time limit. Tables pair arguments with the
 * expected fields, often appended to one complete command line. A missing required flag gives an
 * error that names it, while an unusable number or region part becomes its default or 0 without an
 * error. The last tests call the arithmetic helpers directly, up to the ends of the integer
 * ranges.
 */
#include "main/overlay_args.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qrv_main {
namespace {

// Extra arguments go at the end, and the first of two --fps flags wins in the table below, so use
// this to add optional flags and not to replace one already present.
std::vector<std::string> base_args(std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"quorvalen", "--overlay", "--region", "100,200,640,480",
                                  "--stop-flag", "/t/stop", "--done-flag", "/t/done"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// With several flags absent, only the first in the order region, stop, done is named. A flag that
// ends the line without a value counts as missing, and names are case-sensitive.
TEST(OverlayArgs, RequiredFlagsReportedInOrder) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{"q", "--overlay"}, "missing --region"},
        {{"q", "--overlay", "--stop-flag", "s", "--done-flag", "d"}, "missing --region"},
        {{"q", "--overlay", "--done-flag", "d", "--region", "1,2,3,4"}, "missing --stop-flag"},
        {{"q", "--overlay", "--region", "1,2,3,4", "--stop-flag", "s"}, "missing --done-flag"},
        {{"q", "--overlay", "--region", "1,2,3,4", "--stop-flag", "s", "--done-flag"}, "missing --done-flag"},
        {{"q", "--overlay", "--Region", "1,2,3,4", "--stop-flag", "s", "--done-flag", "d"}, "missing --region"},
    };
    for (const auto& c : cases) {
        auto r = parse_overlay_args(c.args);
        // Fatal, so that error() is not read from a result that holds a value.
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(OverlayArgs, DefaultsWhenOptionalFlagsAreAbsent) {
    auto r = parse_overlay_args(base_args());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->region, (OverlayRegion{100, 200, 640, 480}));
    EXPECT_EQ(r->stop_flag, "/t/stop");
    EXPECT_EQ(r->done_flag, "/t/done");
    EXPECT_EQ(r->max_seconds, 60u);
    EXPECT_EQ(r->fps, 60u);
    EXPECT_EQ(r->monitor_w, 1920);
    EXPECT_FALSE(r->ready_flag.has_value());
    EXPECT_FALSE(r->recorder_pid.has_value());
    EXPECT_EQ(overlay_fps_tenths(r->fps), 600u);
}

// Each comma-separated part is converted alone. One that is empty, padded with a space, not a
// whole decimal number or outside int32 becomes 0, so 2147483648 gives 0 and not the nearest
// limit. Absent parts are 0 and parts after the fourth are ignored.
TEST(OverlayArgs, RegionParts) {
    struct Case {
        const char* text;
        OverlayRegion expected;
    };
    const std::vector<Case> cases = {
        {"10,20,640", {10, 20, 640, 0}},
        {"10,x,640,480", {10, 0, 640, 480}},
        {"+10,-20,640,480", {10, -20, 640, 480}},
        {"1,2,3,4,5,6", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},
        {",,,", {0, 0, 0, 0}},
        {"-2147483648,2147483647,2147483648,-2147483649", {INT32_MIN, INT32_MAX, 0, 0}},
        {" 1,2 ,3,4", {0, 0, 3, 4}},
        {"-,+,1.5,0x10", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto r = parse_overlay_args(
            std::vector<std::string>{"q", "--region", c.text, "--stop-flag", "s", "--done-flag", "d"});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->region, c.expected) << c.text;
    }
}

// The sign matters by type: -300 is a valid monitor width, but -1 is no valid pid or number of
// seconds. Zero seconds is usable and stays 0.
TEST(OverlayArgs, NumbersTakeTheirDefaultWhenUnusable) {
    struct Case {
        std::vector<std::string> extra;
        uint64_t max_seconds;
        uint32_t fps_tenths;
        int32_t monitor_w;
        std::optional<uint32_t> pid;
    };
    const std::vector<Case> cases = {
        {{"--fps", "30"}, 60, 300, 1920, std::nullopt},
        {{"--fps", "+30"}, 60, 300, 1920, std::nullopt},
        {{"--fps", "-5"}, 60, 600, 1920, std::nullopt},
        {{"--fps", "7.5"}, 60, 600, 1920, std::nullopt},
        {{"--fps", "+"}, 60, 600, 1920, std::nullopt},
        {{"--fps", ""}, 60, 600, 1920, std::nullopt},
        {{"--fps", "4294967296"}, 60, 600, 1920, std::nullopt},
        {{"--fps", "4294967295"}, 60, std::numeric_limits<uint32_t>::max(), 1920, std::nullopt},
        {{"--max-seconds", "18446744073709551615"}, std::numeric_limits<uint64_t>::max(), 600, 1920, std::nullopt},
        {{"--max-seconds", "18446744073709551616"}, 60, 600, 1920, std::nullopt},
        {{"--max-seconds", "-1"}, 60, 600, 1920, std::nullopt},
        {{"--max-seconds", "0"}, 0, 600, 1920, std::nullopt},
        {{"--monitor-w", "-300"}, 60, 600, -300, std::nullopt},
        {{"--monitor-w", "2560px"}, 60, 600, 1920, std::nullopt},
        {{"--recorder-pid", "+4321"}, 60, 600, 1920, 4321u},
        {{"--recorder-pid", "-1"}, 60, 600, 1920, std::nullopt},
        {{"--recorder-pid", "4294967295"}, 60, 600, 1920, 4294967295u},
        {{"--recorder-pid", "4294967296"}, 60, 600, 1920, std::nullopt},
        {{"--fps", "24", "--fps", "50"}, 60, 240, 1920, std::nullopt},
        {{"--fps"}, 60, 600, 1920, std::nullopt},
    };
    for (const auto& c : cases) {
        // The last case holds the flag alone, so extra[1] may be read only when there is a second
        // element.
        SCOPED_TRACE(c.extra.size() > 1 ? c.extra[0] + " " + c.extra[1] : c.extra[0]);
        auto r = parse_overlay_args(base_args(c.extra));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->max_seconds, c.max_seconds);
        // Compared after conversion to cover saturation too: 30 gives 300, but ten times
        // 4294967295 does not fit in 32 bits and gives the largest uint32.
        EXPECT_EQ(overlay_fps_tenths(r->fps), c.fps_tenths);
        EXPECT_EQ(r->monitor_w, c.monitor_w);
        EXPECT_EQ(r->recorder_pid, c.pid);
    }
}

TEST(OverlayArgs, ReadyFlagMayLookLikeAFlag) {
    auto r = parse_overlay_args(base_args({"--ready-flag", "--fps"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ready_flag, "--fps");
}

// The edge is half the width left over, but at least 0: (1920 - 250) / 2 is 835, while a monitor
// of 200 is narrower than the bar. Subtracting a width from INT32_MIN in 32 bits would overflow.
TEST(OverlayArgs, WindowPositions) {
    EXPECT_EQ(overlay_left_edge(1920, kOverlayBarWidth), 835);
    EXPECT_EQ(overlay_left_edge(1920, kOverlayMessageWidth), 790);
    EXPECT_EQ(overlay_left_edge(1921, kOverlayBarWidth), 835);  // rounded toward zero
    EXPECT_EQ(overlay_left_edge(200, kOverlayBarWidth), 0);
    EXPECT_EQ(overlay_left_edge(200, kOverlayMessageWidth), 0);
    EXPECT_EQ(overlay_left_edge(251, kOverlayBarWidth), 0);
    EXPECT_EQ(overlay_left_edge(INT32_MIN, kOverlayBarWidth), 0);
    EXPECT_EQ(overlay_left_edge(INT32_MAX, kOverlayBarWidth), (INT32_MAX - 250) / 2);
}

// Ten seconds are added to the limit. The largest uint64 exceeds the signed seconds count, so the
// result stops at that count's maximum and does not wrap.
TEST(OverlayArgs, StopNowTimeSaturates) {
    EXPECT_EQ(overlay_stop_now_after(60), std::chrono::seconds(70));
    EXPECT_EQ(overlay_stop_now_after(0), std::chrono::seconds(10));
    EXPECT_EQ(overlay_stop_now_after(std::numeric_limits<uint64_t>::max()).count(),
              std::numeric_limits<std::chrono::seconds::rep>::max());
}

}  // namespace
}  // namespace qrv_main
