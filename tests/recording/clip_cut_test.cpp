// Cutting a clip out of a video made by ffmpeg (30 fps, a key frame every 30 frames), checked
// with ffprobe: frame count, duration, timescale and the first sample being a key frame.

#include <gtest/gtest.h>

#include <fstream>

#include "recording/clip_cut.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace recording {
namespace {

// Cuts ranges out of a generated 300-frame video and reads the results back with ffprobe,
// independently of the cutting code. The fixture makes the source once for its tests and skips
// them when that fails. The helper picks one value out of ffprobe's key=value text, up to the end
// of the line, and gives an empty string when the key is absent. The tick conversion is checked by
// itself and needs no video.
std::string probe_value(const std::filesystem::path& video, const std::string& args, const std::string& key) {
    const std::string text = test_support::ffprobe_video(video, args);
    const std::string prefix = key + "=";
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    return text.substr(at + prefix.size(), end - at - prefix.size());
}

class ClipCut : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test_support::TempDir();
        // Scene-cut detection is off and the key frame distance fixed, so key frames fall exactly
        // on 0, 30, 60 and so on; the frame counts expected below depend on that.
        ok_ = test_support::ffmpeg_available() &&
              test_support::make_test_video(*dir_ / "ten.mp4", 10, 30, 64, 48, "-g 30 -keyint_min 30 -sc_threshold 0");
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
    }
    static std::filesystem::path source() { return *dir_ / "ten.mp4"; }
    static inline test_support::TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

// Both ends are inclusive and the start moves back to a key frame: 75 to 119 becomes 60 to 119, 60
// frames. With in 65 and out 40 the clip runs from 60 to 65, 6 frames.
TEST_F(ClipCut, KeepsTheMarkedFramesFromTheKeyFrameBefore) {
    struct Case {
        const char* name;
        ClipRange range;
        int frames;
    };
    const Case cases[] = {
        {"in on a key frame", {60, 119, 30}, 60},
        {"in between key frames starts at the one before", {75, 119, 30}, 60},
        {"a sample exactly at the out point is kept", {0, 0, 30}, 1},
        {"out beyond the last frame runs to the end", {270, 100000, 30}, 30},
        {"in after out: up to the first sample at the in point", {65, 40, 30}, 6},
    };
    const std::string source_tb = probe_value(source(), "-show_entries stream=time_base", "time_base");
    ASSERT_FALSE(source_tb.empty());
    for (const Case& c : cases) {
        const auto dest = *dir_ / "clip.mp4";
        ASSERT_TRUE(cut_clip(source(), dest, c.range)) << c.name;
        EXPECT_EQ(probe_value(dest, "-count_packets -show_entries stream=nb_read_packets", "nb_read_packets"),
                  std::to_string(c.frames))
            << c.name;
        EXPECT_EQ(probe_value(dest, "-show_entries stream=time_base", "time_base"), source_tb) << c.name;
        const double duration = std::stod(probe_value(dest, "-show_entries stream=duration", "duration"));
        EXPECT_NEAR(duration, c.frames / 30.0, 1.0 / 30.0 + 1e-6) << c.name;
        // Reads just the first packet: it must be a key frame, since decoding cannot start
        // elsewhere, and its time must have been shifted to 0.
        const std::string first = test_support::ffprobe_video(dest, "-show_entries packet=pts,flags -read_intervals %+#1");
        EXPECT_NE(first.find("pts=0"), std::string::npos) << c.name << ": " << first;
        EXPECT_NE(first.find("flags=K"), std::string::npos) << c.name << ": " << first;
    }
}

// Frame 400 lies past the last one, 299, so no sample matches, and the failed cut must leave no
// output file behind.
TEST_F(ClipCut, RefusesWhatCannotBeCut) {
    const auto dest = *dir_ / "none.mp4";
    auto beyond = cut_clip(source(), dest, {400, 500, 30});
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "no samples fell inside the marked range");
    EXPECT_FALSE(std::filesystem::exists(dest));

    const auto text = *dir_ / "not-a-video.mp4";
    std::ofstream(text) << "plain text";
    auto bad = cut_clip(text, dest, {0, 10, 30});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("open source: ")) << bad.error();
}

// A negative, NaN or too large double has no defined conversion to an unsigned integer, so these
// inputs must be caught before the cast: the first two give 0, and 1e60 ticks give the maximum.
TEST(ClipTicks, RoundsAndSaturates) {
    EXPECT_EQ(seconds_to_ticks(2.0, 15360.0), 30720u);
    EXPECT_EQ(seconds_to_ticks(0.5 / 1000.0, 1000.0), 1u);  // a half rounds away from zero
    EXPECT_EQ(seconds_to_ticks(-1.0, 1000.0), 0u);
    EXPECT_EQ(seconds_to_ticks(std::nan(""), 1000.0), 0u);
    EXPECT_EQ(seconds_to_ticks(1e30, 1e30), UINT64_MAX);
}

}  // namespace
}  // namespace recording
