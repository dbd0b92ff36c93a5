// The engine animation's render thread: its passes (angle, pacing, sizes), its scaler and badges,
// and its start and stop.

#include <gtest/gtest.h>
#include <zstd.h>

#include <chrono>
#include <thread>

#include "resources/embedded.hpp"
#include "support/deadline.hpp"
#include "ui/animation/badges.hpp"
#include "ui/animation/native_anim.hpp"
#include "ui/animation/scale.hpp"

namespace {

using namespace ui::native_anim;
using util::gif_reader::FrameStore;
using util::gif_reader::GifReader;

// Frame i of a w × h store has every pixel (i % 256, i / 256, 7).
std::shared_ptr<const FrameStore> numbered(uint32_t count, uint32_t w, uint32_t h) {
    // The store is filled here and handed out as a shared pointer to const, so a reader built on
    // it cannot change the frames.
    auto s = std::make_shared<FrameStore>();
    s->width = w;
    s->height = h;
    s->frame_size = w * h * 4;
    // ZSTD_compressBound gives the largest size a compressed frame can take, so one buffer serves
    // all frames and compression cannot run out of room.
    std::vector<uint8_t> raw(s->frame_size), packed(ZSTD_compressBound(raw.size()));
    for (uint32_t i = 0; i < count; ++i) {
        for (size_t p = 0; p < raw.size(); p += 4) {
            // One byte cannot tell 720 frames apart, so the number is split over red and green:
            // frame 300 stores 44 and 1, because 300 = 1 × 256 + 44.
            raw[p] = static_cast<uint8_t>(i % 256), raw[p + 1] = static_cast<uint8_t>(i / 256), raw[p + 2] = 7;
            raw[p + 3] = 255;
        }
        const size_t n = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 1);
        // The buffer is larger than the result; only its first n bytes belong to this frame.
        s->frames.emplace_back(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return s;
}

GifReader reader(uint32_t w = 40, uint32_t h = 30) {
    // Both stores hold the same numbered pictures, so a pixel names its frame index whichever
    // store it was read from.
    auto r = GifReader::from_stores(numbered(720, w, h), numbered(720, w, h), 1, "", 1);
    EXPECT_TRUE(r);
    return std::move(*r);
}

// Runs render passes on the test's own thread with a time step chosen by the test, so angles come
// out exact and nothing depends on the clock.
struct Rig {
    Renderer renderer{reader(), {}};
    AnimControl control;
    AnimFrameBuffer fb;

    Rig() {
        fb.target_width = 40;
        fb.target_height = 30;
    }
    bool pass(double dt, bool may_render = true) { return renderer.pass(control, fb, dt, may_render); }
    // Plays the UI's part: until the newest generation is marked as taken, the next pass renders
    // nothing.
    void take() { fb.taken_generation = fb.generation; }
    // Reverses the split made in numbered(): 44 + 256 × 1 = 300. A numbered frame has one colour
    // throughout, so its first pixel is enough.
    uint32_t frame_shown() const { return fb.pixels[0] + 256u * fb.pixels[1]; }
};

TEST(NativeAnimPass, ManualAngleIsShownAndReportedThenPlayContinuesFromIt) {
    Rig r;
    r.control.manual = true;
    r.control.manual_angle = 400;
    ASSERT_TRUE(r.pass(0.1));
    EXPECT_EQ(r.control.current_angle, 400);
    EXPECT_EQ(r.fb.frame_angle, 400);
    EXPECT_EQ(r.frame_shown(), r.renderer.reader().base_index(400));
    r.take();
    EXPECT_FALSE(r.pass(0.1)) << "same frame, nothing to render";
    EXPECT_EQ(r.control.current_angle, 400);

    r.control.manual = false;
    r.control.speed = 60;  // 360° per second
    ASSERT_TRUE(r.pass(0.5));
    // Half a second at 360° per second adds 180° to the manual 400°, so playing starts from the
    // angle that was held.
    EXPECT_DOUBLE_EQ(r.control.current_angle, 580);
    EXPECT_EQ(r.frame_shown(), r.renderer.reader().base_index(580));
    r.take();
    r.pass(0.5);
    // 580 + 180 = 760, and one full cycle of 720 is taken off.
    EXPECT_DOUBLE_EQ(r.control.current_angle, 40) << "wraps at 720";
}

TEST(NativeAnimPass, SpeedZeroRendersOnceAndAResizeExactlyOnceMore) {
    Rig r;
    // No speed is set, so the angle stays put. The first pass still renders because nothing has
    // been drawn yet; the later ones find the same frame and return false.
    ASSERT_TRUE(r.pass(0.2));
    r.take();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(r.pass(0.2));
    r.fb.target_width = 80;
    r.fb.target_height = 60;
    // A new target size comes with the dirty flag. A pass that renders clears the flag, which is
    // why the resize costs one extra frame and no more.
    r.fb.dirty = true;
    EXPECT_TRUE(r.pass(0.2));
    r.take();
    EXPECT_FALSE(r.pass(0.2));
    EXPECT_EQ(r.fb.source_width, 80);
    EXPECT_EQ(r.fb.source_height, 60);
}

TEST(NativeAnimPass, WaitsForTheUiToTakeAFrameAndForThePace) {
    Rig r;
    // 600 turns per minute is 3600° per second, so 0.01 s moves the angle by 36°. The refusals
    // below therefore come from the untaken frame and the pacing, not from an unchanged picture.
    r.control.speed = 600;
    ASSERT_TRUE(r.pass(0.01));
    EXPECT_FALSE(r.pass(0.01)) << "the last frame was not shown yet";
    r.take();
    EXPECT_FALSE(r.pass(0.01, false)) << "too soon for the display";
    // A step of zero moves nothing, so this pass renders only because the refused ones left a
    // newer frame undrawn.
    EXPECT_TRUE(r.pass(0.0)) << "the frame skipped is rendered at the next chance";
    // Only the two passes that rendered raised the generation; the refused ones did not.
    EXPECT_EQ(r.fb.generation, 2u);
}

TEST(NativeAnimPass, BufferSizeFollowsTheTargetOnlyWhenLargerInBothDirections) {
    struct Case {
        int32_t tw, th;
        bool renders;
        int32_t bw, bh;
    };
    // The source is 40 × 30. Targets of 20 × 60 and 80 × 20 are larger in one direction only, so
    // the buffer keeps the source size; 80 × 60 is larger in both and is used as it is. A side of
    // 1 renders nothing, however long the other side is.
    for (const Case c : {Case{20, 60, true, 40, 30}, Case{80, 20, true, 40, 30}, Case{80, 60, true, 80, 60},
                         Case{40, 30, true, 40, 30}, Case{1, 60, false, 0, 0}, Case{80, 1, false, 0, 0}}) {
        // A fresh rig for each case, so that no earlier frame can make the pass return false.
        Rig r;
        r.fb.target_width = c.tw;
        r.fb.target_height = c.th;
        EXPECT_EQ(r.pass(0), c.renders) << c.tw << "x" << c.th;
        if (!c.renders) continue;
        EXPECT_EQ(r.fb.source_width, c.bw);
        EXPECT_EQ(r.fb.source_height, c.bh);
        EXPECT_EQ(r.fb.pixels.size(), static_cast<size_t>(c.bw) * c.bh * 4);
        EXPECT_TRUE(r.fb.valid);
        EXPECT_FALSE(r.fb.dirty);
    }
}

TEST(NativeAnimScale, BilinearTablesAndUpscale) {
    // Pixel centres are mapped back to the source: target x lies at (x + 0.5) × 2 / 4 − 0.5,
    // giving −0.25, 0.25, 0.75 and 1.25. The weight of i1 is in 256ths, so 0.25 becomes 64 and
    // 0.75 becomes 192. The first position is clamped to 0, and at the right edge i1 stays on the
    // last pixel.
    const AxisTable t = axis_table(2, 4);
    EXPECT_EQ(t.i0, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(t.i1, (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(t.w, (std::vector<uint32_t>{0, 64, 192, 64}));

    const uint8_t src[8] = {0, 0, 0, 9, 200, 100, 40, 9};  // black, then a colour
    std::vector<uint8_t> dst(4 * 2 * 4);
    BilinearScaler scaler;
    scaler.scale(src, 2, 1, dst.data(), 4, 2);
    for (int row = 0; row < 2; ++row) {
        const uint8_t* p = dst.data() + row * 16;
        EXPECT_EQ(p[0], 0);
        // Red is 200 × 64 / 256 = 50 here and 200 × 192 / 256 = 150 in the next pixel. Both rows
        // are equal because the source has a single row.
        EXPECT_EQ(p[4], 50) << "a quarter of the way";
        EXPECT_EQ(p[8], 150);
        EXPECT_EQ(p[12], 200);
        // The source alpha of 9 must not come through.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i * 4 + 3], 255) << "opaque";
    }
}

TEST(NativeAnimBadges, DiscRingAndNumber) {
    const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
    ASSERT_TRUE(font);
    const int32_t side = 40;
    const BadgeBitmap plain = render_anim_text(3, 16, 1.5, side, {});
    auto at = [&](const BadgeBitmap& b, int x, int y) { return &b.rgba[(static_cast<size_t>(y) * side + x) * 4]; };
    EXPECT_EQ(at(plain, 0, 0)[3], 0) << "corner outside the disc";
    EXPECT_EQ(at(plain, 20, 20)[0], 20) << "disc colour without a font";
    EXPECT_EQ(at(plain, 20, 20)[3], 235);

    const BadgeBitmap numbered = render_anim_text(3, 16, 1.5, side, font->contents);
    int white = 0;
    // The disc's red is 20, so values above 200 in this middle square come from the digit.
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 30; ++x) white += at(numbered, x, y)[0] > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 10) << "the digit is drawn in the middle";

    // Drawn into a frame: the first badge sits at the bottom left.
    std::vector<uint8_t> frame(200 * 100 * 4, 0);
    BadgeCache cache;
    draw_badges(frame.data(), 200, 100, 200, 2, cache, font->contents);
    ASSERT_TRUE(cache.bitmaps);
    EXPECT_EQ(cache.bitmaps->size(), 2u);
    // Radius clamp(0.12 × 100, 9, 16) = 12: the first badge is centred at (18, 82).
    EXPECT_EQ(frame[(82 * 200 + 18) * 4 + 3], 255);
    // Two cells share the 200 pixels, so the second centre lies 100 further right: 18 + 100 = 118.
    EXPECT_EQ(frame[(82 * 200 + 118) * 4 + 3], 255) << "the second cell's badge";
    EXPECT_EQ(frame[(10 * 200 + 100) * 4 + 3], 0) << "nothing elsewhere";
    const int32_t key = cache.size_key;
    draw_badges(frame.data(), 200, 100, 200, 2, cache, font->contents);
    EXPECT_EQ(cache.size_key, key) << "reused";
}

TEST(NativeAnimWindowThread, RunsAndStopsJoined) {
    int ready = 0;
    // Guards the counter, which the callback may raise from the render thread while the test runs.
    std::mutex m;
    auto w = anim_child_window_create(600, reader(), {{}, 0.0, [&] {
                                                          std::lock_guard lock(m);
                                                          ++ready;
                                                      }});
    ASSERT_TRUE(w);
    place(*w, {0, 0, 40, 30});
    const auto rendered = [&] {
        // The render thread fills this buffer, so its state is read under the buffer's own lock.
        std::lock_guard lock(w->frame_buffer->mutex);
        return w->frame_buffer->valid;
    };
    // Both conditions are needed: an advancing angle alone would not prove that a picture was
    // drawn.
    EXPECT_TRUE(test_support::wait_until([&] { return current_angle(*w) > 0.0 && rendered(); }))
        << "the render thread advanced the angle and drew a frame";
    destroy_anim_child(*w);
    EXPECT_FALSE(w->render_thread.joinable());
    // Read after the join. The sleep that follows would give a thread still running time to move
    // the angle.
    const double stopped = current_angle(*w);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(current_angle(*w), stopped) << "nothing runs after destroy";
    destroy_anim_child(*w);  // twice is harmless
    std::lock_guard lock(m);
    EXPECT_GE(ready, 1);
}

}  // namespace
