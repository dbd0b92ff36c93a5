// The recorder against a real X server (Xvfb): capture, pacing, encoding and finishing of a
// region that shows a moving pattern; ffprobe and ffmpeg are the oracles.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "media_probe.hpp"
#include "private_display.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "x11_scene.hpp"

namespace screen_recorder {
namespace {

using namespace screen_recorder::testing;

class RecorderOnX : public ::testing::Test {
protected:
    void SetUp() override {
        screen_recorder::testing::use_private_display();
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "no X display";
        screen_w_ = static_cast<uint32_t>(DisplayWidth(dpy, DefaultScreen(dpy)));
        screen_h_ = static_cast<uint32_t>(DisplayHeight(dpy, DefaultScreen(dpy)));
        XCloseDisplay(dpy);
    }
    RecorderConfig config(const std::string& name) const {
        RecorderConfig c;
        c.output_path = dir_ / name;
        c.x = 100, c.y = 80, c.width = 320, c.height = 240;
        c.fps = 30;
        c.bitrate = 1'500'000;
        c.hardware = true;  // no hardware encoder here: must fall back without an error
        return c;
    }

    test_support::TempDir dir_;
    uint32_t screen_w_ = 0, screen_h_ = 0;
};

TEST_F(RecorderOnX, PrimaryMonitorIsTheScreen) {
    auto size = primary_monitor_size();
    ASSERT_TRUE(size) << size.error().display();
    EXPECT_EQ(size->first, screen_w_);
    EXPECT_EQ(size->second, screen_h_);
}

TEST_F(RecorderOnX, RecordsThreeSecondsOfAMovingPattern) {
    PatternWindow scene(100, 80, 320, 240);
    ASSERT_TRUE(scene.ok());
    const RecorderConfig cfg = config("rec.mp4");
    auto rec = Recorder::start(cfg);
    ASSERT_TRUE(rec) << rec.error().display();
    const uint32_t painted_before = scene.steps_painted();
    // The recording runs from the return of start() to stop(): about three seconds, longer when
    // a loaded machine wakes this thread late.
    // The stop itself lands between the two readings.
    const auto started = std::chrono::steady_clock::now();
    const auto since_start = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double ran = since_start();
    auto summary = std::move(*rec).stop();
    const double stopped = since_start();
    const uint32_t painted = scene.steps_painted() - painted_before;
    ASSERT_TRUE(summary) << summary.error().display();

    EXPECT_EQ(summary->output_path, cfg.output_path);
    EXPECT_GE(summary->duration_secs, ran - 0.1);
    EXPECT_LE(summary->duration_secs, stopped + 0.1);
    EXPECT_GE(static_cast<double>(summary->frame_slots), ran * 30.0 - 3.0);
    EXPECT_LE(static_cast<double>(summary->frame_slots), stopped * 30.0 + 3.0);
    // On a loaded machine the loop skips the slots it wakes too late for (several in a row when
    // the whole suite runs in parallel five times over); the file is then stretched to the
    // recording's length, which lowers its frame rate accordingly. Most slots still get a frame.
    const bool skipped = summary->frames_written < summary->frame_slots;
    EXPECT_LE(summary->frames_written, summary->frame_slots);
    EXPECT_GE(summary->frames_written * 2, summary->frame_slots);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rec.mp4.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(cfg.output_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto info = probe(cfg.output_path);
    ASSERT_FALSE(info.is_null());
    ASSERT_EQ(info["streams"].size(), 1u);
    const auto& s = info["streams"][0];
    EXPECT_EQ(s["codec_type"], "video");
    EXPECT_EQ(s["codec_name"], "h264");
    EXPECT_EQ(s["width"], 320);
    EXPECT_EQ(s["height"], 240);
    if (!skipped) {
        EXPECT_EQ(s["r_frame_rate"], "30/1");
        EXPECT_EQ(s["avg_frame_rate"], "30/1");
    }
    EXPECT_EQ(std::stoull(s["nb_read_frames"].get<std::string>()), summary->frames_written);
    EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), summary->duration_secs, 0.05);

    // Every decoded frame shows the scene: green background and the magenta bar somewhere;
    // the bar moves over the recording.
    const auto frames = decode_rgb_frames(cfg.output_path, 320, 240);
    ASSERT_EQ(frames.size(), summary->frames_written);
    std::set<uint32_t> positions;
    for (size_t k = 0; k < frames.size(); ++k) {
        const uint8_t* row = &frames[k][120 * 320 * 3];
        int bar_start = -1;
        int green = 0;
        for (uint32_t x = 0; x < 320; ++x) {
            const uint8_t* p = row + 3 * x;
            const bool magenta = p[0] > 200 && p[1] < 60 && p[2] > 200;
            if (magenta && bar_start < 0) bar_start = static_cast<int>(x);
            if (p[0] < 60 && p[1] > 150 && p[2] < 60) ++green;
        }
        ASSERT_GE(bar_start, 0) << "frame " << k << " has no bar";
        EXPECT_GT(green, 200) << "frame " << k;
        positions.insert(static_cast<uint32_t>(bar_start));
    }
    // The bar moves 10 times a second when the scene's thread keeps up; a loaded machine may
    // wake it late, and then the recording can show only the steps it painted. Each step stays
    // on screen for at least three frame slots, and most slots get a frame.
    EXPECT_GE(painted, 2u) << "the scene moved while the recording ran";
    EXPECT_GE(positions.size() * 2, std::min<size_t>(painted, 30)) << painted << " steps painted";
}

TEST_F(RecorderOnX, SetupFailuresComeBackFromStart) {
    struct Case {
        const char* name;
        RecorderConfig cfg;
        const char* error_prefix;
    };
    RecorderConfig outside = config("a.mp4");
    outside.x = static_cast<int32_t>(screen_w_);
    RecorderConfig odd = config("b.mp4");
    odd.width = 321;
    RecorderConfig no_folder = config("c.mp4");
    no_folder.output_path = dir_ / "missing" / "c.mp4";
    no_folder.hardware = false;
    RecorderConfig bad_name = config("d.mp4");
    bad_name.output_path = dir_ / std::string("bad\xff.mp4");
    const Case cases[] = {
        {"outside the monitor", outside, "region 320x240@("},
        {"odd width", odd, "region dimensions must be even"},
        {"missing folder", no_folder, "io: create "},
        {"not UTF-8", bad_name, "output_path is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto rec = Recorder::start(c.cfg);
        ASSERT_FALSE(rec) << c.name;
        EXPECT_EQ(rec.error().display().rfind(c.error_prefix, 0), 0u) << c.name << ": " << rec.error().display();
    }
}

TEST_F(RecorderOnX, ImmediateStopAndFrameLimitFinishTheFile) {
    // A limit of 5 frames ends the loop by itself; stop() then only collects the result.
    RecorderConfig limited = config("limited.mp4");
    limited.max_frames = 5;
    auto rec = Recorder::start(limited);
    ASSERT_TRUE(rec) << rec.error().display();
    // The loop ends by itself after five frames and finishes the file.
    EXPECT_TRUE(test_support::wait_until([&] { return std::filesystem::exists(limited.output_path); }));
    auto summary = std::move(*rec).stop();
    ASSERT_TRUE(summary) << summary.error().display();
    // The recording keeps real time: on a busy machine a late frame skips the slots it missed,
    // so the loop may end past the fifth slot with fewer frames written, never more than five.
    // Every slot is written or skipped: a frame lost while nothing was late shows here.
    EXPECT_GE(summary->frame_slots, 5u);
    EXPECT_GE(summary->frames_written, 1u);
    EXPECT_LE(summary->frames_written, 5u);
    EXPECT_EQ(summary->frames_written + summary->slots_skipped, summary->frame_slots)
        << summary->frames_written << " written, " << summary->slots_skipped << " skipped";
    const auto info = probe(limited.output_path);
    ASSERT_FALSE(info.is_null());
    EXPECT_EQ(info["streams"][0]["nb_read_frames"], std::to_string(summary->frames_written));

    // A stop right after the start ends the recording at once: it writes no frame for a slot
    // that comes after the call of stop(). The bound is taken up to that call, so a stop that
    // lets the loop run on fails it.
    RecorderConfig quick_config = config("quick.mp4");
    const auto before_start = std::chrono::steady_clock::now();
    auto quick = Recorder::start(quick_config);
    ASSERT_TRUE(quick) << quick.error().display();
    const auto until_stop = std::chrono::steady_clock::now() - before_start;
    auto quick_summary = std::move(*quick).stop();
    ASSERT_TRUE(quick_summary) << quick_summary.error().display();
    const auto passed_slots = static_cast<uint64_t>(
        std::chrono::duration<double>(until_stop).count() * std::max<uint32_t>(quick_config.fps, 1u));
    EXPECT_LE(quick_summary->frames_written, passed_slots + 2u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "quick.mp4"));

    // Dropping a running recorder stops its thread and returns.
    { auto dropped = Recorder::start(config("dropped.mp4")); ASSERT_TRUE(dropped); }
}

}  // namespace
}  // namespace screen_recorder
