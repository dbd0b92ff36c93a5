// Decoding a GIF into a frame store: the compositing rules, and failures that give no store.

#include <gtest/gtest.h>

#include "gif_fixture.hpp"
#include "util/frame_store.hpp"

namespace {

using namespace util::gif_reader;
using gif_fixture::GifFrame;
using gif_fixture::make_gif;

// Colours: 0 red, 1 green, 2 blue, 3 white.
const std::vector<uint8_t> kColours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

std::array<uint8_t, 4> px(const FrameImage& img, uint32_t x, uint32_t y) {
    const size_t o = (static_cast<size_t>(y) * img.width + x) * 4;
    return {img.bytes[o], img.bytes[o + 1], img.bytes[o + 2], img.bytes[o + 3]};
}

TEST(GifDecode, CompositesFullAndPartialFramesOverBlack) {
    const auto gif = make_gif(3, 2, kColours,
                              {
                                  // Whole screen: replaces the canvas, its transparent pixel too.
                                  {0, 0, 3, 2, {0, 3, 0, 1, 1, 1}, 3},
                                  // Partial: drawn over; its transparent pixel leaves the canvas.
                                  {1, 0, 2, 1, {2, 0}, 0},
                                  // Partial without transparency, over the transparent hole.
                                  {1, 0, 1, 1, {2}, -1},
                              });
    auto store = decode_gif_frames(gif);
    ASSERT_TRUE(store) << store.error();
    ASSERT_EQ(store->frame_count(), 3u);
    EXPECT_EQ(store->width, 3u);
    EXPECT_EQ(store->height, 2u);
    EXPECT_EQ(store->frame_size, 24u);

    const auto f0 = decode_frame(*store, 0);
    ASSERT_TRUE(f0);
    EXPECT_EQ(px(*f0, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(*f0, 1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "transparent in a full frame";
    EXPECT_EQ(px(*f0, 0, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    const auto f1 = decode_frame(*store, 1);
    ASSERT_TRUE(f1);
    EXPECT_EQ(px(*f1, 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px(*f1, 2, 0), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "transparent pixel left the canvas";
    EXPECT_EQ(px(*f1, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "outside the rectangle";

    const auto f2 = decode_frame(*store, 2);
    ASSERT_TRUE(f2);
    EXPECT_EQ(px(*f2, 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px(*f2, 2, 1), (std::array<uint8_t, 4>{0, 255, 0, 255})) << "nothing disposed";
}

TEST(GifDecode, PartialFirstFrameStartsFromOpaqueBlack) {
    const auto store = decode_gif_frames(make_gif(2, 1, kColours, {{1, 0, 1, 1, {3}, -1}}));
    ASSERT_TRUE(store) << store.error();
    const auto f = decode_frame(*store, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(px(*f, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(px(*f, 1, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(GifDecode, BrokenInputGivesNoStore) {
    const auto good = make_gif(4, 4, kColours, {{0, 0, 4, 4, std::vector<uint8_t>(16, 1), -1},
                                                {0, 0, 4, 4, std::vector<uint8_t>(16, 2), -1}});
    ASSERT_TRUE(decode_gif_frames(good));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a gif", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"truncated in the middle", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
        {"no trailer", {good.begin(), good.end() - 1}},
        // Written by hand: giflib's writer refuses an image without any colour table.
        {"no colour table", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0,  // screen, no global table
                             0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0,                     // image, no local table
                             2, 2, 0x44, 0x01, 0, 0x3B}},
        {"no image", make_gif(2, 2, kColours, {})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_gif_frames(c.bytes)) << c.name;
    }
}

TEST(GifDecode, FrameLookupFailsOnBadIndexOrData) {
    FrameStore store = gif_fixture::numbered_store(3);
    EXPECT_TRUE(decode_frame(store, 2));
    EXPECT_FALSE(decode_frame(store, 3)) << "index out of range";
    store.frames[1] = {1, 2, 3, 4};
    EXPECT_FALSE(decode_frame(store, 1)) << "not a zstd frame";
    store.frames[0].resize(store.frames[0].size() / 2);
    EXPECT_FALSE(decode_frame(store, 0)) << "cut short";
    store.width = 4;  // the data now holds fewer bytes than the size asks
    EXPECT_FALSE(decode_frame(store, 2));
}

TEST(GifDecode, ScreenSizeFromHeader) {
    const auto gif = make_gif(300, 7, kColours, {{0, 0, 1, 1, {0}, -1}});
    const auto s = gif_screen_size(gif);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 300u);
    EXPECT_EQ(s->height, 7u);
    EXPECT_FALSE(gif_screen_size(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1}));
    EXPECT_FALSE(gif_screen_size(std::vector<uint8_t>{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0}));
}

}  // namespace
