// The software path end to end on a fake screen: frames paced by a fake clock, converted,
// encoded by libx264 and muxed; ffprobe and ffmpeg are the oracles.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "fake_clock.hpp"
#include "media_probe.hpp"
#include "screen-recorder/src/retime.hpp"
#include "screen-recorder/src/sw_encoder.hpp"
#include "support/temp_dir.hpp"

namespace screen_recorder {
namespace {

using namespace screen_recorder::testing;

constexpr uint32_t kW = 128, kH = 96, kFps = 30, kBarW = 16;

// The left edge runs from 0 to 104 and is back at 0 in frame 14, as 14 × 8 = 112 = kW - kBarW. The
// bar is therefore whole in every frame.
uint32_t bar_left(uint64_t frame) { return static_cast<uint32_t>((frame * 8) % (kW - kBarW)); }

// A screen of dark blue with a white bar that moves 8 pixels per frame.
class MovingBarSource final : public FrameSource {
public:
    // Publishing frame 0 here means that the slot already holds a picture before the recording
    // loop first looks at it.
    MovingBarSource() : a_(kW * kH * 4), b_(kW * kH * 4), slot_({a_.data(), kW * 4}, {b_.data(), kW * 4}) { show(0); }
    void show(uint64_t frame) {
        // The picture is drawn in the back buffer and handed over by publish once it is complete,
        // so publish has to stay after the loops.
        const PixelBuffer px = slot_.back();
        for (uint32_t y = 0; y < kH; ++y) {
            for (uint32_t x = 0; x < kW; ++x) {
                uint8_t* p = px.data + y * px.stride + 4 * x;
                const bool bar = x >= bar_left(frame) && x < bar_left(frame) + kBarW;
                // The bytes are in the order blue, green, red, alpha: the background's 128 in byte
                // 0 is what the decoded RGB frames below show in their third byte.
                p[0] = bar ? 255 : 128, p[1] = bar ? 255 : 0, p[2] = bar ? 255 : 0, p[3] = 255;
            }
        }
        slot_.publish();
    }
    uint32_t width() const override { return kW; }
    uint32_t height() const override { return kH; }
    const FrameSlot& slot() const override { return slot_; }

private:
    // slot_ is built from pointers into these vectors, so they must be declared before it and must
    // not be resized.
    std::vector<uint8_t> a_, b_;
    FrameSlot slot_;
};

class SoftwarePath : public ::testing::Test {
protected:
    test_support::TempDir dir_;
};

TEST_F(SoftwarePath, RecordsEveryPacedFrameIntoAConstantRateH264Track) {
    const auto path = dir_ / "rec.mp4";
    FakeClock clock;
    MovingBarSource screen;
    const int64_t start = clock.t;
    uint64_t shown = 0;
    // The "capture" shows frame k once slot k is due (at k × 10^9 / fps ns).
    clock.after_wait = [&] {
        // One wait may pass several slots, so k advances until the next slot lies ahead. Slot 1 is
        // due at 33333333 ns; one nanosecond earlier the screen still shows frame 0.
        uint64_t k = shown;
        while (static_cast<int64_t>((k + 1) * 1'000'000'000 / kFps) <= clock.t - start) ++k;
        if (k != shown) screen.show(shown = k);
    };
    auto writer = create_sink_writer(path, kW, kH, kFps, 800'000, clock);
    ASSERT_TRUE(writer) << writer.error().display();
    std::atomic<bool> stop{false};
    // The fake clock's after_wait hook moves the screen on while this call runs, so it has to be
    // set beforehand.
    auto counts = software_path_frame(clock, kFps, 30, stop, **writer, screen);
    ASSERT_TRUE(counts) << counts.error().display();
    // Read before finalizing, which takes the writer over by move.
    EXPECT_EQ(frames_dropped(**writer), 0u);
    ASSERT_TRUE(finalize_sink_writer(std::move(*writer)));
    EXPECT_EQ(counts->frame_slots, 30u);
    EXPECT_EQ(counts->frames_written, 30u);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto info = probe(path);
    ASSERT_FALSE(info.is_null());
    ASSERT_EQ(info["streams"].size(), 1u);
    const auto& s = info["streams"][0];
    EXPECT_EQ(s["codec_name"], "h264");
    EXPECT_EQ(s["profile"], "High");
    EXPECT_EQ(s["width"], kW);
    EXPECT_EQ(s["height"], kH);
    EXPECT_EQ(s["has_b_frames"], 0);
    EXPECT_EQ(s["r_frame_rate"], "30/1");
    EXPECT_EQ(s["avg_frame_rate"], "30/1");
    EXPECT_EQ(s["nb_read_frames"], "30");
    EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), 1.0, 1e-3);

    const auto boxes = box_types(path);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "trak"), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "edts"), 0) << "no edit list";

    // Decoded frames show the bar where the screen had it when the slot was due.
    const auto frames = decode_rgb_frames(path, kW, kH);
    ASSERT_EQ(frames.size(), 30u);
    for (uint64_t k = 0; k < frames.size(); ++k) {
        // Picks a pixel in the middle row, at three bytes per pixel: row 48 begins at pixel 48 ×
        // 128.
        const auto px = [&](uint32_t x) { return &frames[k][(kH / 2 * kW + x) * 3]; };
        const uint8_t* in_bar = px(bar_left(k) + kBarW / 2);
        // A point 24 pixels right of the bar, wrapped at the picture's edge. In frame 13 the bar
        // starts at 104, and (104 + 16 + 24) % 128 = 16 is still background.
        const uint8_t* off_bar = px((bar_left(k) + kBarW + 24) % kW);
        // The limits leave room for what colour conversion and H.264 lose: the source has 255 in
        // the bar, and red 0 and blue 128 beside it.
        EXPECT_GT(in_bar[0], 200) << "frame " << k;
        EXPECT_GT(in_bar[2], 200) << "frame " << k;
        EXPECT_LT(off_bar[0], 60) << "frame " << k;
        EXPECT_GT(off_bar[2], 90) << "frame " << k;
    }

    // Stretching to twice the slots doubles the length and keeps every frame.
    ASSERT_TRUE(retime_mp4(path, 60, 30));
    const auto stretched = probe(path);
    ASSERT_FALSE(stretched.is_null());
    EXPECT_NEAR(std::stod(stretched["streams"][0]["duration"].get<std::string>()), 2.0, 1e-3);
    EXPECT_NEAR(std::stod(stretched["format"]["duration"].get<std::string>()), 2.0, 1e-2);
    EXPECT_EQ(stretched["streams"][0]["nb_read_frames"], "30");
}

TEST_F(SoftwarePath, UnwritableOutputFailsAtCreation) {
    FakeClock clock;
    // The parent folder does not exist, and the error has to come from this call, before a frame
    // is recorded.
    auto writer = create_sink_writer(dir_ / "no-such-folder" / "rec.mp4", kW, kH, kFps, 800'000, clock);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().kind, RecorderError::Kind::Io);
}

}  // namespace
}  // namespace screen_recorder
