// The video player: the position-to-frame rule, seeks (clamped, shown at once, the picture of
// that frame published), play, pause and the loop at the end, pictures at the size and layout
// the UI asks for, start failures for files that are no videos, and the clean-up that deletes
// only temporary files this process registered.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "recording/native_player.hpp"
#include "recording/temp_video_files.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace recording {
namespace {

using namespace std::chrono_literals;

TEST(NativePlayerRules, FrameAtPosition) {
    const double fd = 1.0 / 30;
    EXPECT_EQ(native_player::frame_at(0.0, fd, 300), 0u);
    EXPECT_EQ(native_player::frame_at(-1.0, fd, 300), 0u);
    EXPECT_EQ(native_player::frame_at(std::nan(""), fd, 300), 0u);
    EXPECT_EQ(native_player::frame_at(std::numeric_limits<double>::infinity(), fd, 300), 0u);
    EXPECT_EQ(native_player::frame_at(1.0, fd, 300), 30u);
    EXPECT_EQ(native_player::frame_at(1.5 * fd, fd, 300), 2u);  // halves away from zero
    EXPECT_EQ(native_player::frame_at(9.99, fd, 300), 299u);    // at or past the last frame
    EXPECT_EQ(native_player::frame_at(100.0, fd, 300), 299u);
    EXPECT_EQ(native_player::frame_at(1.0, fd, 0), 0u);
}

class PlayerFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test_support::TempDir();
        ok_ = test_support::ffmpeg_available() && test_support::make_test_video(*dir_ / "clip.mp4", 2, 30, 160, 120);
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
    }

    // Waits for a picture newer than `pic`; false when none came within the patience.
    static bool next_picture(NativePlayer& p, VideoPicture& pic) {
        return test_support::wait_until([&] { return p.shared().pictures.take_newer(pic); });
    }
    // Pauses and waits until the worker has taken the pause: the frame on screen and the last
    // picture of the playback are final from then on.
    static bool pause(NativePlayer& p) {
        p.set_playing(false);
        return test_support::wait_until([&] { return !p.shared().worker_playing.load(); });
    }

    static inline test_support::TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

TEST_F(PlayerFiles, SeeksShowTheDecodedFrameOfThatTime) {
    auto player = native_player::start(*dir_ / "clip.mp4", 0, 0);
    ASSERT_TRUE(player) << player.error();
    EXPECT_EQ(player->frame_count(), 60u);
    EXPECT_NEAR(player->frame_duration(), 1.0 / 30, 1e-9);
    EXPECT_EQ(player->video_size(), (std::pair<uint32_t, uint32_t>{160, 120}));
    player->set_visible(true);
    VideoPicture pic;
    ASSERT_TRUE(next_picture(*player, pic)) << "the first frame is shown, paused";
    EXPECT_EQ(player->current_frame(), 0u);
    EXPECT_FALSE(player->is_playing());

    for (const uint32_t frame : {45u, 7u, 59u}) {
        native_player::seek_to_frame(*player, frame);
        EXPECT_EQ(player->current_frame(), frame) << "stored at once";
        // Paused, the worker publishes one picture for a seek.
        ASSERT_TRUE(next_picture(*player, pic)) << "frame " << frame;
        const auto oracle = test_support::ffmpeg_frame_rgba(*dir_ / "clip.mp4", frame / 30.0, 160, 120);
        ASSERT_TRUE(oracle);
        const auto before = test_support::ffmpeg_frame_rgba(*dir_ / "clip.mp4", (frame - 1) / 30.0, 160, 120);
        ASSERT_EQ(pic.width, 160u);
        const double diff = test_support::mean_rgb_difference(test_support::picture_rgba(pic), *oracle);
        EXPECT_LT(diff, 3.0) << "frame " << frame;
        EXPECT_LT(diff, test_support::mean_rgb_difference(test_support::picture_rgba(pic), *before)) << "frame " << frame;
        EXPECT_EQ(player->current_frame(), frame) << "a paused seek keeps its frame";
    }
    native_player::seek_to_frame(*player, 5000);
    EXPECT_EQ(player->current_frame(), 59u) << "clamped to the last frame";
}

TEST_F(PlayerFiles, PlaysPausesAndLoops) {
    auto player = native_player::start(*dir_ / "clip.mp4", 0, 0);
    ASSERT_TRUE(player) << player.error();
    player->set_visible(true);
    native_player::seek_to_frame(*player, 50);
    player->set_playing(true);
    // 10 frames to the end, then the loop starts over at 0.
    bool looped = false;
    uint32_t previous = 50;
    for (const test_support::Deadline patience; !patience.passed() && !looped;) {
        std::this_thread::sleep_for(10ms);
        const uint32_t now = player->current_frame();
        looped = now < previous;
        previous = now;
    }
    EXPECT_TRUE(looped);
    EXPECT_TRUE(test_support::wait_until([&] { return player->current_frame() > 0; }, test_support::kPatience, 5ms))
        << "playing on after the loop";
    EXPECT_TRUE(player->is_playing());
    ASSERT_TRUE(pause(*player));
    const uint32_t paused = player->current_frame();
    std::this_thread::sleep_for(300ms);  // nine frames' time of playback
    EXPECT_EQ(player->current_frame(), paused);
}

TEST_F(PlayerFiles, PicturesComeInTheFormatAskedForAlsoForTheFrameOnScreen) {
    const auto video = *dir_ / "clip.mp4";
    auto player = native_player::start(video, 0, 0);
    ASSERT_TRUE(player) << player.error();
    player->set_visible(true);
    VideoPicture pic;
    ASSERT_TRUE(next_picture(*player, pic));
    EXPECT_EQ(pic.layout, PictureLayout::RgbaTopDown) << "the video's own size until asked";
    // Played a while and paused: the decoder may already hold the next frame; a new format
    // converts the one on screen.
    player->set_playing(true);
    ASSERT_TRUE(test_support::wait_until([&] { return player->current_frame() >= 3; }));
    ASSERT_TRUE(pause(*player));
    (void)player->shared().pictures.take_newer(pic);  // the last picture of the playback
    const uint32_t shown = player->current_frame();
    struct Case {
        PictureFormat format;
        uint32_t width, height;
    };
    const Case cases[] = {
        {{202, 90, PictureLayout::BgraTopDown}, 202, 90},  // larger, another aspect, not whole SIMD blocks
        {{241, 181, PictureLayout::BgraTopDown}, 241, 181},  // odd: scaled in two steps
        {{0, 0, PictureLayout::RgbaTopDown}, 160, 120},     // back to the video's own
        {{80, 60, PictureLayout::RgbaTopDown}, 80, 60},
    };
    for (const Case& c : cases) {
        // Paused, the worker publishes the frame on screen once in the new format.
        player->set_picture_format(c.format);
        ASSERT_TRUE(next_picture(*player, pic)) << c.width << "x" << c.height;
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
        EXPECT_EQ(pic.layout, c.format.layout);
        const bool scaled = c.width != 160 || c.height != 120;
        const auto oracle =
            test_support::ffmpeg_frame_rgba(video, shown / 30.0, int(c.width), int(c.height), scaled);
        const auto next =
            test_support::ffmpeg_frame_rgba(video, (shown + 1) / 30.0, int(c.width), int(c.height), scaled);
        ASSERT_TRUE(oracle && next);
        const double diff = test_support::mean_rgb_difference(test_support::picture_rgba(pic), *oracle);
        // Scaled pictures take other swscale paths than ffmpeg's RGBA (two steps for odd widths,
        // the BGRA pictures' SIMD blocks) and differ by a little along the pattern's edges.
        EXPECT_LT(diff, scaled ? 6.0 : 1.0) << c.width << "x" << c.height;
        EXPECT_LT(diff, test_support::mean_rgb_difference(test_support::picture_rgba(pic), *next))
            << c.width << "x" << c.height << ": the frame on screen, not the next one";
        EXPECT_EQ(player->current_frame(), shown);
    }
}

TEST_F(PlayerFiles, FilesThatAreNoVideosFailToStart) {
    std::ofstream(*dir_ / "notes.txt") << "plain text\n";
    const auto whole = std::filesystem::file_size(*dir_ / "clip.mp4");
    std::filesystem::copy_file(*dir_ / "clip.mp4", *dir_ / "cut.mp4", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(*dir_ / "cut.mp4", whole / 3);
    for (const char* name : {"notes.txt", "cut.mp4", "absent.mp4"}) {
        const auto player = native_player::start(*dir_ / name, 10, 30);
        ASSERT_FALSE(player) << name;
        EXPECT_TRUE(player.error().starts_with("open: ")) << player.error();
    }
}

TEST_F(PlayerFiles, ClosingDeletesOnlyARegisteredTemporaryFile) {
    const auto kept = *dir_ / "kept.mp4";
    const auto temp = *dir_ / "temp.mp4";
    const auto neighbour = *dir_ / "temp.mp4.keep";  // shares the temporary file's name as a prefix
    for (const auto& p : {kept, temp, neighbour}) {
        std::filesystem::copy_file(*dir_ / "clip.mp4", p, std::filesystem::copy_options::overwrite_existing);
    }
    register_temp_video_file(temp);
    {
        auto a = native_player::start(kept, 0, 0);
        auto b = native_player::start(temp, 0, 0);
        ASSERT_TRUE(a && b);
    }  // both dropped: the clean-up threads join the workers and delete
    for (const test_support::Deadline patience; !patience.passed() && std::filesystem::exists(temp);) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(neighbour));
    EXPECT_TRUE(test_support::threads_ended("quorvalen-native-player"));
}

}  // namespace
}  // namespace recording
