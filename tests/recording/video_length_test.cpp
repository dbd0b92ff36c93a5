// The video length probes: the MP4 timing rule over track facts, the box reader and the
// FFmpeg probes on files ffmpeg made, and their answers for files that are not videos.

#include <gtest/gtest.h>

#include <fstream>

#include "recording/video_length.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace recording {
namespace {

TEST(ProbeFrameDuration, TimingRule) {
    struct Case {
        const char* name;
        Mp4VideoTrack track;
        std::optional<VideoTiming> expected;
    };
    // The track's numbers are timescale, duration, a fragmented flag, the samples in the runs and
    // the samples in the table. 153600 / 15360 = 10 s, and 10 s over 300 samples is 1/30 s. For a
    // fragmented file the 60 run samples count and the table's 7 are ignored. Rates from 0.05 to
    // 1000 per second pass, both ends included.
    const Case cases[] = {
        {"300 frames over 10 s", {15360, 153600, false, 0, 300}, VideoTiming{1.0 / 30.0, 300}},
        {"fragmented: the runs count", {1000, 2000, true, 60, 7}, VideoTiming{2.0 / 60.0, 60}},
        {"0.04 frames per second", {1, 100, false, 0, 4}, std::nullopt},
        {"0.05 frames per second is accepted", {1, 100, false, 0, 5}, VideoTiming{20.0, 5}},
        {"1000 frames per second is accepted", {1000, 1000, false, 0, 1000}, VideoTiming{0.001, 1000}},
        {"1200 frames per second", {1000, 1000, false, 0, 1200}, std::nullopt},
        {"no samples", {1000, 1000, false, 0, 0}, std::nullopt},
        {"zero duration", {1000, 0, false, 0, 30}, std::nullopt},
        {"zero timescale", {0, 1000, false, 0, 30}, std::nullopt},
        {"runs beyond 32 bits", {1, 1ull << 40, true, (1ull << 32) + 1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = probe_frame_duration(c.track);
        // This must stop the test on a mismatch: the lines below dereference both optionals, and
        // the continue only covers the case where both are empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->frame_duration, c.expected->frame_duration, 1e-12) << c.name;
        EXPECT_EQ(got->sample_count, c.expected->sample_count) << c.name;
    }
}

TEST(ProbeFrameDuration, WholeRate) {
    // The rate is the reciprocal of the duration, rounded to a whole number and held between 1 and
    // 1000: 30000 / 1001 = 29.97 becomes 30.
    EXPECT_EQ(whole_fps(1.0 / 30.0), 30u);
    EXPECT_EQ(whole_fps(1001.0 / 30000.0), 30u);
    EXPECT_EQ(whole_fps(0.0), 1000u);                   // infinite rate, clamped
    EXPECT_EQ(whole_fps(std::nan("")), 1u);              // NaN counts as 0, clamped up
    EXPECT_EQ(whole_fps(0.4), 3u);                       // 2.5 rounds away from zero
}

class VideoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test_support::TempDir();
        // Both clips are made once and shared, so a test that needs a damaged or renamed file
        // works on a copy. If either clip fails, the whole suite is skipped.
        ok_ = test_support::ffmpeg_available() && test_support::make_test_video(*dir_ / "ten.mp4", 10, 30, 64, 48) &&
              test_support::make_test_video(*dir_ / "ntsc.mp4", 1, 30, 64, 48, "-r 30000/1001");
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test videos";
    }
    static inline test_support::TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

TEST_F(VideoFiles, Mp4TimingAndFormatOfARecording) {
    const auto timing = probe_mp4_timing(*dir_ / "ten.mp4");
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->sample_count, 300u);
    EXPECT_NEAR(timing->frame_duration, 1.0 / 30.0, 1e-9);
    // The 7 differs from the file's real rate, so an fps of 30 below must come from the file and
    // not from this argument.
    const auto format = probe_video_format(*dir_ / "ten.mp4", 7);
    ASSERT_TRUE(format) << format.error();
    EXPECT_EQ(format->width, 64u);
    EXPECT_EQ(format->height, 48u);
    EXPECT_EQ(format->fps, 30u);
    EXPECT_EQ(count_video_frames(*dir_ / "ten.mp4"), 300u);
}

TEST_F(VideoFiles, NtscRateRoundsToThirty) {
    const auto format = probe_video_format(*dir_ / "ntsc.mp4", 7);
    ASSERT_TRUE(format) << format.error();
    EXPECT_EQ(format->fps, 30u);
}

TEST_F(VideoFiles, DamagedAndForeignFilesGiveNoTimingAndAFailure) {
    // The moov box comes last in ffmpeg's files: cut in half, the file has no header left.
    const auto whole = std::filesystem::file_size(*dir_ / "ten.mp4");
    // The folder is shared by the suite and copy_file throws when the target exists, so each test
    // needs target names of its own.
    std::filesystem::copy_file(*dir_ / "ten.mp4", *dir_ / "cut.mp4");
    std::filesystem::resize_file(*dir_ / "cut.mp4", whole / 2);
    std::ofstream(*dir_ / "notes.txt") << "not a video at all\n";
    std::ofstream(*dir_ / "colon:name%20.mp4") << "x";
    // The four names cover a truncated MP4, plain text, a one-byte file whose name resembles a
    // URL, and a path that does not exist.
    for (const char* name : {"cut.mp4", "notes.txt", "colon:name%20.mp4", "missing.mp4"}) {
        EXPECT_FALSE(probe_mp4_timing(*dir_ / name)) << name;
        const auto format = probe_video_format(*dir_ / name, 30);
        EXPECT_FALSE(format) << name;
        // EXPECT_FALSE does not end the test, so this check keeps error() from being called on a
        // result that holds a value.
        if (!format) {
            EXPECT_TRUE(format.error().starts_with("open: ")) << name << ": " << format.error();
        }
        // An unreadable file gives no count at all, which callers can tell apart from a count of
        // 0.
        EXPECT_FALSE(count_video_frames(*dir_ / name)) << name;
    }
}

// Besides the colon and the percent escape, the name holds a space, a # and a ?, which would end
// the path part of a URL. The width of 64 shows that the copied clip itself was opened.
TEST_F(VideoFiles, PathWithColonAndPercentOpensAsItStands) {
    // Such a name would be read as a protocol or a percent-escape if the path became a URL.
    const auto odd = *dir_ / "rec:1 %41 #?.mp4";
    std::filesystem::copy_file(*dir_ / "ten.mp4", odd);
    const auto format = probe_video_format(odd, 30);
    ASSERT_TRUE(format) << format.error();
    EXPECT_EQ(format->width, 64u);
}

}  // namespace
}  // namespace recording
