// The region a recording start asks for, and the request it fills from the settings.

#include "app/recording/start.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

// Checks three functions a recording start relies on, each called directly with plain values and
// no window. clip_to_primary_monitor turns a canvas rectangle and an optional monitor size into a
// capture region or a refusal, recording_params_for fills the request from a region and the
// settings, and recorder_argv builds the recorder's command line. The first two are mostly driven
// by tables whose row name is printed with a failure.
TEST(RecordingRegion, CanvasIsCutToThePrimaryMonitorAndToEvenSides) {
    struct Case {
        const char* name;
        platform::ScreenRect canvas;
        // Empty when the monitor's size is not known; the right and bottom edges then cut nothing.
        std::optional<MonitorSize> monitor;
        // Empty when the region is refused.
        std::optional<screen_recorder::CaptureRegion> want;
    };
    const MonitorSize hd{1920, 1080};
    // Rectangles are x, y, width, height. The second row spans x from -100 to 500, so 500 columns
    // remain from 0. Sides are made even after the cut: 1920 - 1855 = 65 columns become 64 and are
    // kept, 1920 - 1857 = 63 become 62 and are refused, as are the 1080 - 1020 = 60 rows.
    const Case cases[] = {
        {"inside, sides made even", {101, 51, 641, 481}, hd, screen_recorder::CaptureRegion{101, 51, 640, 480}},
        {"left part before the origin is cut off", {-100, 10, 600, 400}, hd,
         screen_recorder::CaptureRegion{0, 10, 500, 400}},
        {"above the origin too", {10, -30, 600, 400}, hd, screen_recorder::CaptureRegion{10, 0, 600, 370}},
        {"wider than the monitor: cut at its right edge", {100, 0, 4000, 300}, hd,
         screen_recorder::CaptureRegion{100, 0, 1820, 300}},
        {"cut at the bottom edge", {0, 1000, 300, 300}, hd, screen_recorder::CaptureRegion{0, 1000, 300, 80}},
        {"less than 64 rows above the bottom edge", {0, 1020, 300, 300}, hd, std::nullopt},
        {"65 visible columns become 64", {1855, 0, 200, 300}, hd, screen_recorder::CaptureRegion{1855, 0, 64, 300}},
        {"63 visible columns become 62: refused", {1857, 0, 200, 300}, hd, std::nullopt},
        {"wholly on a monitor to the right", {2000, 100, 800, 600}, hd, std::nullopt},
        {"wholly on a monitor to the left", {-1000, 100, 800, 600}, hd, std::nullopt},
        {"no monitor size: only the origin cuts", {100, 100, 5000, 3000}, std::nullopt,
         screen_recorder::CaptureRegion{100, 100, 5000, 3000}},
    };
    for (const Case& c : cases) {
        const auto got = clip_to_primary_monitor(c.canvas, c.monitor);
        // Has to stop the test on a mismatch: a region where none was wanted would otherwise lead
        // to reading the empty c.want below.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->x, c.want->x) << c.name;
        EXPECT_EQ(got->y, c.want->y) << c.name;
        EXPECT_EQ(got->width, c.want->width) << c.name;
        EXPECT_EQ(got->height, c.want->height) << c.name;
    }
}

TEST(RecordingRegion, ExtremeCornersDoNotOverflow) {
    const MonitorSize hd{1920, 1080};
    // In 32 bits the far edge, corner plus size, would wrap round and could seem to lie on the
    // monitor.
    EXPECT_FALSE(clip_to_primary_monitor({INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX}, hd));
    // The right edge is -2147483648 + 4294967295 = 2147483647, so the rectangle covers the whole
    // monitor.
    const auto whole = clip_to_primary_monitor({INT32_MIN, INT32_MIN, UINT32_MAX, UINT32_MAX}, hd);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->x, 0);
    EXPECT_EQ(whole->width, 1920u);
    EXPECT_EQ(whole->height, 1080u);
}

TEST(RecordingRequest, SettingsFillTheRequest) {
    struct Case {
        const char* name;
        uint8_t fps;
        uint16_t minutes;
        settings::RecordingQualityPreset preset;
        uint32_t want_fps;
        uint64_t want_seconds;
        uint32_t want_bitrate;
    };
    using P = settings::RecordingQualityPreset;
    // 65535 minutes are 3,932,100 seconds, more than the 16 bits of the minutes setting can hold,
    // so the product has to be formed in a wider type.
    const Case cases[] = {
        {"small", 30, 5, P::Small, 30, 300, 800'000},
        {"standard", 15, 2, P::Standard, 15, 120, 1'500'000},
        {"high", 60, 65535, P::High, 60, 65535u * 60, 4'000'000},
        {"zero frame rate records at 1", 0, 1, P::Small, 1, 60, 800'000},
        {"zero minutes gives one minute", 30, 0, P::Small, 30, 60, 800'000},
    };
    for (const Case& c : cases) {
        settings::Settings s = settings::Settings::defaults();
        s.recording_fps = c.fps;
        s.recording_max_duration_minutes = c.minutes;
        s.recording_quality_preset = c.preset;
        // Set here so that the check of p.hardware does not hang on the default.
        s.recording_hw_accel = false;
        const auto p = recording_params_for({10, 20, 640, 480}, s, "/run/q/out.mp4", 1234);
        EXPECT_EQ(p.fps, c.want_fps) << c.name;
        EXPECT_EQ(p.max_seconds, c.want_seconds) << c.name;
        EXPECT_EQ(p.bitrate, c.want_bitrate) << c.name;
        EXPECT_EQ(p.abs_x, 10) << c.name;
        EXPECT_EQ(p.abs_y, 20) << c.name;
        EXPECT_EQ(p.width, 640u) << c.name;
        EXPECT_EQ(p.height, 480u) << c.name;
        EXPECT_FALSE(p.hardware) << c.name;
        EXPECT_EQ(p.output_path, "/run/q/out.mp4") << c.name;
        EXPECT_EQ(p.requested_at_unix_ms, 1234u) << c.name;
    }
}

TEST(RecordingRequest, TheRecorderGetsTheStateFileAsOneArgument) {
    // The space in the program's path must neither split it nor add quotes: each element is one
    // argument as it stands.
    const auto argv = recorder_argv("/opt/q dir/quorvalen", "/run/user/1/quorvalen/quorvalen-state-1.json");
    EXPECT_EQ(argv, (std::vector<std::string>{"/opt/q dir/quorvalen", "--record-then-resume",
                                              "/run/user/1/quorvalen/quorvalen-state-1.json"}));
}

}  // namespace
}  // namespace app
