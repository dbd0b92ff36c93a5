// The thumbnail strip: how many slots a video gets, the order they fill in, the thumbnail size,
// the nearest-filled lookup, and an extractor run over a real file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "recording/frame_decoder.hpp"
#include "recording/thumbnail_extraction.hpp"
#include "recording/thumbnails.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"
#include "util/background_job.hpp"

namespace recording {
namespace {

TEST(ThumbnailSlotsMath, SlotCount) {
    struct Case {
        double frame_duration;
        uint32_t frames;
        uint32_t slots;
    };
    // The expected counts fit five slots per second of video, held between 50 and 500, then
    // limited to the number of frames, with one slot as the least. 2400 frames at 30 fps last 80 s
    // and give 400; 5 min would give 1500 and is cut to 500; 5000 frames at 1000 fps last 5 s,
    // whose 25 slots are raised to 50.
    const Case cases[] = {
        {1.0 / 30, 300, 50},    // 10 s
        {1.0 / 30, 2400, 400},  // 80 s
        {1.0 / 30, 9000, 500},  // 5 min
        {1.0 / 30, 20, 20},     // fewer frames than slots
        {1.0 / 30, 0, 1},
        {0.0, 5000, 50},            // a zero duration counts as 1000 fps
        {std::nan(""), 100, 100},   // NaN counts as 1 fps: 500 slots, limited by the frames
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thumbnail_slot_count(c.frame_duration, c.frames), c.slots) << c.frames << " frames";
    }
}

TEST(ThumbnailSlotsMath, CoarseToFineOrder) {
    // Both ends come first, then the middle, then the gaps are halved: steps of 8, 4, 2 and 1 over
    // nine slots. A partly filled strip thus already spans the whole video.
    EXPECT_EQ(thumbnail_fill_order(9), (std::vector<uint32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7}));
    EXPECT_EQ(thumbnail_fill_order(1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(thumbnail_fill_order(2), (std::vector<uint32_t>{0, 1}));
    // Once sorted, entry i must equal i, which proves that the order visits each of the 500 slots
    // once.
    auto all = thumbnail_fill_order(500);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 500u);
    for (uint32_t i = 0; i < 500; ++i) EXPECT_EQ(all[i], i);
}

TEST(ThumbnailSlotsMath, SizeAndTargets) {
    // The width is limited to 192 and the height follows the aspect ratio, even and at least 2. A
    // smaller picture keeps its size, and 0x0 gives 192x108.
    EXPECT_EQ(thumbnail_size(1920, 1080), (std::pair<uint32_t, uint32_t>{192, 108}));
    EXPECT_EQ(thumbnail_size(1366, 768), (std::pair<uint32_t, uint32_t>{192, 106}));  // 107 rounded down to even
    EXPECT_EQ(thumbnail_size(64, 48), (std::pair<uint32_t, uint32_t>{64, 48}));
    EXPECT_EQ(thumbnail_size(0, 0), (std::pair<uint32_t, uint32_t>{192, 108}));
    EXPECT_EQ(thumbnail_size(1000, 1), (std::pair<uint32_t, uint32_t>{192, 2}));
    // Slots spread evenly from the first frame to the last: slot 4 of 9 over 300 frames is 4 * 299
    // / 8 = 149.5, cut to 149. A single slot would make the divisor 0, so its target is frame 0.
    EXPECT_EQ(slot_target_frame(4, 9, 300), 149u);
    EXPECT_EQ(slot_target_frame(8, 9, 300), 299u);
    EXPECT_EQ(slot_target_frame(3, 1, 300), 0u);
}

TEST(ThumbnailSlotsMath, LookupFallsBackToTheNearestFilledSlot) {
    ThumbnailSlots slots;
    // Nine slots over nine frames make slot i stand for frame i, so the distances below can be
    // read off directly.
    slots.slot_count = 9;
    slots.frame_count = 9;
    slots.slots.resize(9);
    EXPECT_FALSE(slot_for_frame(slots, 4));
    slots.slots[0] = Thumbnail{};
    for (uint32_t f : {0u, 4u, 8u, 100u}) EXPECT_EQ(slot_for_frame(slots, f), 0u) << f;
    slots.slots[3] = Thumbnail{};
    slots.slots[5] = Thumbnail{};
    EXPECT_EQ(slot_for_frame(slots, 4), 5u);  // equal distance: the later slot
    EXPECT_EQ(slot_for_frame(slots, 3), 3u);
    // A single frame leaves no span to place frame 7 in, so the answer is slot 0.
    slots.frame_count = 1;
    EXPECT_EQ(slot_for_frame(slots, 7), 0u);
    ThumbnailSlots none;
    EXPECT_FALSE(slot_for_frame(none, 0));
}

class ThumbnailFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test_support::TempDir();
        // One clip of 60 frames serves the whole suite, with a keyframe at least every 15 frames.
        // Without ffmpeg the && chain stops before encoding, and SetUp() skips each test.
        ok_ = test_support::ffmpeg_available() &&
              test_support::make_test_video(*dir_ / "clip.mp4", 2, 30, 320, 240, "-g 15");
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
    }
    static inline test_support::TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

TEST_F(ThumbnailFiles, ExtractionMatchesTheFrameAtTheTarget) {
    auto decoder = FrameDecoder::open(*dir_ / "clip.mp4", 1);
    ASSERT_TRUE(decoder) << decoder.error();
    // Full size, so that the picture can be compared with ffmpeg's frame at the same time.
    const auto thumb = extract_video_thumbnail(**decoder, 1.0, 320, 240);
    ASSERT_TRUE(thumb);
    const auto oracle = test_support::ffmpeg_frame_rgba(*dir_ / "clip.mp4", 1.0, 320, 240);
    ASSERT_TRUE(oracle);
    // A small mean difference is allowed because two decoding and colour conversion paths need not
    // agree to the last bit.
    EXPECT_LT(test_support::mean_rgb_difference(thumb->rgba, *oracle), 3.0);
    for (size_t i = 3; i < thumb->rgba.size(); i += 4) ASSERT_EQ(thumb->rgba[i], 255);
    EXPECT_FALSE(extract_video_thumbnail(**decoder, 5.0, 32, 24)) << "past the end";
}

TEST_F(ThumbnailFiles, ExtractorFillsEverySlotAndStopsOnRequest) {
    {
        ThumbnailExtractor ex(*dir_ / "clip.mp4", 1.0 / 30, 60);
        // The worker thread is polled until it finishes or the deadline passes, so a hang becomes
        // a failed assertion instead of a stuck test.
        for (const test_support::Deadline patience; !patience.passed() && !ex.finished();) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ex.finished());
        // The slots are shared with the worker, so they are read under their mutex. The lock is
        // declared after the extractor and is therefore released before the extractor is
        // destroyed.
        std::lock_guard lock(ex.slots().mutex);
        EXPECT_EQ(ex.slots().slot_count, 50u);
        EXPECT_EQ(ex.slots().thumb_width, 192u);
        EXPECT_EQ(ex.slots().thumb_height, 144u);
        for (const auto& s : ex.slots().slots) EXPECT_TRUE(s.has_value());
    }
    {
        ThumbnailExtractor ex(*dir_ / "clip.mp4", 1.0 / 30, 60);
        ex.stop();  // joins: no thread is left running
        EXPECT_TRUE(std::ranges::none_of(util::running_thread_names(),
                                         [](const std::string& n) { return n == "quorvalen-thumb-extractor"; }));
    }
    {
        ThumbnailExtractor ex(*dir_ / "missing.mp4", 1.0 / 30, 60);
        for (const test_support::Deadline patience; !patience.passed() && !ex.finished();) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(ex.slots().mutex);
        EXPECT_EQ(ex.slots().thumb_width, 0u);
        EXPECT_TRUE(std::ranges::none_of(ex.slots().slots, [](const auto& s) { return s.has_value(); }));
    }
}

}  // namespace
}  // namespace recording
