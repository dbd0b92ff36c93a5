/*
 * Checks the rules a capture region must meet on a monitor of a given size, and which adapter
 * setting values force software encoding. Both tests are tables run through one loop. The region
 * table compares the complete error text, so a change of wording fails it too.
 */
#include <gtest/gtest.h>

#include "screen-recorder/src/recorder.hpp"
#include "screen-recorder/src/recorder_thread.hpp"

namespace screen_recorder {
namespace {

TEST(ValidateRegion, ReportsTheFirstBrokenRule) {
    struct Case {
        CaptureRegion region;
        uint32_t mw, mh;
        const char* error;  // nullptr: valid
    };
    // Regions that break several rules fix the order of the checks: 63x64 is both odd and too
    // small but is reported as odd, while 62x100, being even, gets as far as the minimum size. The
    // edge check allows a sum equal to the monitor's size: 1856 + 64 = 1920 passes, 1858 + 64 =
    // 1922 fails.
    const Case cases[] = {
        {{0, 0, 64, 64}, 1920, 1080, nullptr},
        {{1856, 1016, 64, 64}, 1920, 1080, nullptr},  // ends exactly at the right and bottom edges
        {{0, 0, 1920, 1080}, 1920, 1080, nullptr},
        {{0, 0, 0, 0}, 1920, 1080, "region width and height must be > 0"},
        {{0, 0, 64, 0}, 1920, 1080, "region width and height must be > 0"},
        {{0, 0, 63, 64}, 1920, 1080, "region dimensions must be even (got 63x64); H.264/NV12 requires 2-pixel alignment"},
        {{0, 0, 65, 64}, 1920, 1080, "region dimensions must be even (got 65x64); H.264/NV12 requires 2-pixel alignment"},
        {{0, 0, 62, 100}, 1920, 1080, "region dimensions must be >= 64x64 (got 62x100)"},
        {{-1, 0, 64, 64}, 1920, 1080, "region x and y must be >= 0"},
        {{0, -8, 64, 64}, 1920, 1080, "region x and y must be >= 0"},
        {{1858, 0, 64, 64}, 1920, 1080, "region 64x64@(1858,0) exceeds monitor 1920x1080"},
        {{1920, 0, 640, 480}, 1920, 1080, "region 640x480@(1920,0) exceeds monitor 1920x1080"},  // on a monitor to the right
        {{0, 1017, 64, 64}, 1920, 1080, "region 64x64@(0,1017) exceeds monitor 1920x1080"},
        {{INT32_MAX, 0, 4'294'967'294u, 64}, 1920, 1080,
         "region 4294967294x64@(2147483647,0) exceeds monitor 1920x1080"},  // the sum overflows 32 bits
    };
    for (const auto& c : cases) {
        const auto r = validate_region(c.region, c.mw, c.mh);
        if (!c.error) {
            EXPECT_TRUE(r) << c.region.width << "x" << c.region.height << ": " << (r ? "" : r.error().display());
        } else {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error().display(), c.error);
        }
    }
}

TEST(AdapterSetting, OnlyWarpInAnyCaseSkipsTheHardwareEncoder) {
    struct Case {
        const char* value;
        bool software;
    };
    // Apart from case the whole value has to match: spaces are not trimmed, and a longer word is
    // no match. Null and empty both give false.
    const Case cases[] = {{nullptr, false}, {"", false}, {"warp", true}, {"WARP", true}, {"wArP", true},
                          {"warp1", false}, {"warp ", false}, {" warp", false}, {"opengl", false}};
    for (const auto& c : cases) EXPECT_EQ(adapter_forces_software(c.value), c.software) << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace screen_recorder
