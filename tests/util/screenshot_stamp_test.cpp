// The 360° offset caption strip: size of the result, the picture kept above it, the strip's
// colour, where the text lands and how it is cut.

#include "util/screenshot_stamp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using CapturedImage = util::RgbaImage;
using util::StampStyle;

// The same font file that the build embeds as fonts/DejaVuSans.ttf.
const std::vector<uint8_t>& dejavu_sans() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

CapturedImage pattern(uint32_t w, uint32_t h) {
    CapturedImage img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(size_t{y} * w + x) * 4];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x ^ y), p[3] = 255;
        }
    }
    return img;
}

const uint8_t* at(const CapturedImage& img, uint32_t x, uint32_t y) { return &img.rgba[(size_t{y} * img.width + x) * 4]; }

// The pixels of the strip that are not the plain strip colour, as a bounding box relative to
// the strip's top-left corner.
struct Ink {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1, full = 0;
    bool any() const { return right >= 0; }
};

Ink ink_of(const CapturedImage& img, uint32_t strip_top) {
    Ink ink;
    for (uint32_t y = strip_top; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint8_t* p = at(img, x, y);
            EXPECT_EQ(p[3], 255) << "strip pixels stay opaque";
            // Text colour over strip colour: red rises from 40 to 255 while green and blue
            // stay between 40 and 80.
            EXPECT_GE(p[0], 40);
            EXPECT_TRUE(p[1] >= 40 && p[1] <= 80 && p[2] == p[1]) << int(p[1]) << " " << int(p[2]);
            if (p[0] == 40 && p[1] == 40) continue;
            const int sx = static_cast<int>(x), sy = static_cast<int>(y - strip_top);
            ink.left = std::min(ink.left, sx), ink.right = std::max(ink.right, sx);
            ink.top = std::min(ink.top, sy), ink.bottom = std::max(ink.bottom, sy);
            if (p[0] == 255 && p[1] == 80) ++ink.full;
        }
    }
    return ink;
}

TEST(ScreenshotStamp, AddsTheStripBelowAnUnchangedPicture) {
    const CapturedImage img = pattern(800, 600);
    auto stamped = util::stamp_screenshot(img, 25, dejavu_sans());
    ASSERT_TRUE(stamped) << stamped.error();
    EXPECT_EQ(stamped->width, 800u);
    EXPECT_EQ(stamped->height, 630u);
    ASSERT_EQ(stamped->rgba.size(), 800u * 630 * 4);
    EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), stamped->rgba.begin())) << "top 600 rows";
    const Ink ink = ink_of(*stamped, 600);
    ASSERT_TRUE(ink.any());
    EXPECT_GT(ink.full, 20) << "solid text pixels";
    // The line starts 10 px from the left (plus the "3"'s side bearing) and 6 px below the
    // picture; capitals reach about 9 px below the strip's top, the "p" of "px" about 24.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 13);
    EXPECT_GE(ink.top, 8);
    EXPECT_LE(ink.top, 10);
    EXPECT_GE(ink.bottom, 22);
    EXPECT_LE(ink.bottom, 25);
    // "360° offset: 25px" at 18 px is about 150 px long; nothing near the far right.
    EXPECT_GT(ink.right, 120);
    EXPECT_LT(ink.right, 200);
}

TEST(ScreenshotStamp, CaptionFormatsTheSignedOffset) {
    EXPECT_EQ(util::stamp_caption(25), "360° offset: 25px");
    EXPECT_EQ(util::stamp_caption(-7), "360° offset: -7px");
    EXPECT_EQ(util::stamp_caption(-2147483647 - 1), "360° offset: -2147483648px");
    // The minus sign is drawn: the same digits reach further right.
    auto plus = util::stamp_screenshot(pattern(300, 10), 7, dejavu_sans());
    auto minus = util::stamp_screenshot(pattern(300, 10), -7, dejavu_sans());
    ASSERT_TRUE(plus && minus);
    EXPECT_GT(ink_of(*minus, 10).right, ink_of(*plus, 10).right + 3);
}

TEST(ScreenshotStamp, NarrowAndEmptyPictures) {
    // Narrower than the text: the width stays and the text is cut at the right edge.
    auto narrow = util::stamp_screenshot(pattern(60, 40), 12, dejavu_sans());
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->width, 60u);
    EXPECT_EQ(narrow->height, 70u);
    EXPECT_GE(ink_of(*narrow, 40).right, 55);
    // Height 0: only the strip with the text.
    auto flat = util::stamp_screenshot(pattern(200, 0), 3, dejavu_sans());
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->height, 30u);
    EXPECT_TRUE(ink_of(*flat, 0).any());
}

TEST(ScreenshotStamp, TransparencyOfThePictureIsKept) {
    CapturedImage img = pattern(40, 2);
    uint8_t* clear = &img.rgba[0];
    clear[0] = 200, clear[1] = 100, clear[2] = 50, clear[3] = 0;
    uint8_t* half = &img.rgba[4];
    half[0] = 200, half[1] = 100, half[2] = 50, half[3] = 128;
    auto stamped = util::stamp_screenshot(img, 1, dejavu_sans());
    ASSERT_TRUE(stamped);
    EXPECT_EQ((std::array<uint8_t, 4>{at(*stamped, 0, 0)[0], at(*stamped, 0, 0)[1], at(*stamped, 0, 0)[2],
                                      at(*stamped, 0, 0)[3]}),
              (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(*stamped, 1, 0)[0], 200);
    EXPECT_EQ(at(*stamped, 1, 0)[3], 128);
}

TEST(ScreenshotStamp, UnreadableFontLeavesThePlainStripAndBadBuffersFail) {
    const std::vector<uint8_t> junk(1000, 0x5a);
    auto stamped = util::stamp_screenshot(pattern(100, 5), 9, junk);
    ASSERT_TRUE(stamped);
    EXPECT_FALSE(ink_of(*stamped, 5).any());

    CapturedImage short_buffer = pattern(10, 10);
    short_buffer.rgba.resize(399);
    EXPECT_FALSE(util::stamp_screenshot(short_buffer, 1, dejavu_sans()));
    CapturedImage too_wide;
    too_wide.width = 1u << 30;
    too_wide.height = 1;
    EXPECT_FALSE(util::stamp_screenshot(too_wide, 1, dejavu_sans()));
}

}  // namespace
