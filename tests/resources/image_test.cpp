// Decoding and SVG rasterising: sizes, straight alpha, and failures as values.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "resources/embedded.hpp"
#include "resources/image.hpp"

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Unpremultiply, RestoresStraightColourFromCairoPixels) {
    // Native-endian ARGB32 words: opaque red, half-transparent premultiplied white, fully
    // transparent with stray colour bits, a quarter-alpha blue.
    const std::uint32_t px[4] = {0xFFFF0000u, 0x80808080u, 0x00123456u, 0x40000040u};
    const auto img = resources::unpremultiply_argb32(reinterpret_cast<const std::uint8_t*>(px), 4, 1, sizeof(px));
    ASSERT_EQ(img.pixels.size(), 16u);
    const std::uint8_t want[16] = {255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 0, 0, 0, 0, 255, 64};
    EXPECT_EQ(std::memcmp(img.pixels.data(), want, 16), 0);
}

TEST(RasterizeSvg, FitsTheSquareKeepingTheAspectRatio) {
    struct Case {
        const char* svg;
        std::uint32_t square, w, h;
    };
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#f00"/></svg>)",
         90, 90, 90},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 80 40"><rect width="80" height="40" fill="#f00"/></svg>)",
         60, 60, 30},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="30"><rect width="10" height="30" fill="#f00"/></svg>)",
         60, 20, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svg);
        const auto img = resources::rasterize_svg(bytes_of(c.svg), c.square);
        ASSERT_TRUE(img.has_value()) << img.error();
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        // A filled document: the middle pixel is opaque red, not premultiplied or swapped.
        const std::size_t mid = (static_cast<std::size_t>(img->height / 2) * img->width + img->width / 2) * 4;
        EXPECT_EQ(img->pixels[mid + 0], 255);
        EXPECT_EQ(img->pixels[mid + 1], 0);
        EXPECT_EQ(img->pixels[mid + 2], 0);
        EXPECT_EQ(img->pixels[mid + 3], 255);
    }
}

TEST(RasterizeSvg, KeepsStraightColourAtHalfAlpha) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#00ff00" fill-opacity="0.5"/></svg>)";
    const auto img = resources::rasterize_svg(bytes_of(svg), 8);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->pixels[1], 255);  // green stays full, alpha carries the transparency
    EXPECT_NEAR(img->pixels[3], 128, 1);
}

TEST(RasterizeSvg, FailuresAreValues) {
    const std::string good = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"/>)";
    EXPECT_FALSE(resources::rasterize_svg(bytes_of("not an svg"), 60).has_value());
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(""), 60).has_value());
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(good), 0).has_value());
    const std::string no_size = R"(<svg xmlns="http://www.w3.org/2000/svg"/>)";
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(no_size), 60).has_value());
}

TEST(DecodeImage, ReadsEmbeddedPicturesAndRefusesOthers) {
    const auto splash = resources::get_asset("splash.png");
    ASSERT_TRUE(splash.has_value());
    const auto img = resources::decode_image(splash->contents);
    ASSERT_TRUE(img.has_value()) << img.error();
    EXPECT_EQ(img->width, 360u);
    EXPECT_EQ(img->height, 263u);
    EXPECT_EQ(img->pixels.size(), 360u * 263u * 4u);

    EXPECT_FALSE(resources::decode_image(bytes_of("garbage, not a picture")).has_value());
    EXPECT_FALSE(resources::decode_image({}).has_value());
    // A PNG header claiming 100000 × 100000 pixels is refused before anything is decoded.
    const auto png = splash->contents;
    std::string huge(reinterpret_cast<const char*>(png.data()), 33);
    const char dims[8] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0),
                          0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
    huge.replace(16, 8, dims, 8);
    const auto r = resources::decode_image(bytes_of(huge));
    EXPECT_FALSE(r.has_value());
}

}  // namespace
