// Decoding and SVG rasterising: sizes, straight alpha, and failures as values.

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "resources/embedded.hpp"
#include "resources/image.hpp"
#include "util/image_encode.hpp"

namespace {

// The span borrows the string's memory and owns nothing. A call such as bytes_of(c.svg) builds a
// temporary string that lives until the end of the full expression, long enough for the call it is
// passed to, but a span kept in a variable would dangle.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Unpremultiply, RestoresStraightColourFromCairoPixels) {
    // Native-endian ARGB32 words: opaque red, half-transparent premultiplied white, fully
    // transparent with stray colour bits, a quarter-alpha blue.
    const std::uint32_t px[4] = {0xFFFF0000u, 0x80808080u, 0x00123456u, 0x40000040u};
    // The words form one row of four pixels, so the row length in bytes is sizeof(px) = 16, and
    // the result must hold 4 × 4 = 16 bytes too.
    const auto img = resources::unpremultiply_argb32(reinterpret_cast<const std::uint8_t*>(px), 4, 1, sizeof(px));
    ASSERT_EQ(img.pixels.size(), 16u);
    // Bytes run R, G, B, A, while the input words hold alpha in the top byte. Colour is divided by
    // alpha: 0x80 × 255 / 0x80 = 255 with alpha 128, and 0x40 × 255 / 0x40 = 255 with alpha 64.
    // The third pixel has alpha 0, which leaves nothing to divide by, so its stray 12 34 56 must
    // come out as zeros.
    const std::uint8_t want[16] = {255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 0, 0, 0, 0, 255, 64};
    EXPECT_EQ(std::memcmp(img.pixels.data(), want, 16), 0);
}

TEST(RasterizeSvg, FitsTheSquareKeepingTheAspectRatio) {
    struct Case {
        const char* svg;
        std::uint32_t square, w, h;
    };
    // The longer side takes the whole square and the other follows: 80 × 40 in 60 scales by 0.75
    // to 60 × 30, and 10 × 30 scales up by 2 to 20 × 60. The last document has no viewBox, so its
    // size comes from width and height.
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
        // For the 60 × 30 picture mid is (15 × 60 + 30) × 4 = 3720. Swapped red and blue channels
        // would put 0 here and 255 two bytes further on.
        EXPECT_EQ(img->pixels[mid + 0], 255);
        EXPECT_EQ(img->pixels[mid + 1], 0);
        EXPECT_EQ(img->pixels[mid + 2], 0);
        EXPECT_EQ(img->pixels[mid + 3], 255);
    }
}

// Premultiplied output would show green near 128 here instead of 255.
TEST(RasterizeSvg, KeepsStraightColourAtHalfAlpha) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#00ff00" fill-opacity="0.5"/></svg>)";
    const auto img = resources::rasterize_svg(bytes_of(svg), 8);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->pixels[1], 255);  // green stays full, alpha carries the transparency
    // 0.5 × 255 = 127.5 may round either way, hence the tolerance of 1.
    EXPECT_NEAR(img->pixels[3], 128, 1);
}

TEST(RasterizeSvg, FailuresAreValues) {
    const std::string good = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"/>)";
    EXPECT_FALSE(resources::rasterize_svg(bytes_of("not an svg"), 60).has_value());
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(""), 60).has_value());
    // This document has a viewBox, so the zero square is what has to be refused.
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(good), 0).has_value());
    // With neither a viewBox nor width and height there is no size to take an aspect ratio from.
    const std::string no_size = R"(<svg xmlns="http://www.w3.org/2000/svg"/>)";
    EXPECT_FALSE(resources::rasterize_svg(bytes_of(no_size), 60).has_value());
}

// A file that cannot be opened gives an empty vector, not an error: the iterator of a failed
// stream already equals the end iterator that {} stands for.
std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::string(QRV_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DecodeImage, ReadsEmbeddedPictures) {
    const auto splash = resources::get_asset("splash.png");
    ASSERT_TRUE(splash.has_value());
    const auto img = resources::decode_image(splash->contents, resources::kEmbeddedPngRules);
    ASSERT_TRUE(img.has_value()) << img.error();
    EXPECT_EQ(img->width, 360u);
    EXPECT_EQ(img->height, 263u);
    // Four bytes a pixel, with no padding between rows.
    EXPECT_EQ(img->pixels.size(), 360u * 263u * 4u);
}

// Each accepted format decodes to the same straight RGBA pixels (JPEG, lossy and with its colour
// subsampled, is given one colour and compared within its loss).
TEST(DecodeImage, EachFormatDecodesToStraightRgba) {
    // Six opaque pixels in two rows of three, all different, so swapped channels or flipped rows
    // would change the bytes.
    const std::vector<std::uint8_t> varied = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                              255, 255, 255, 255, 0, 0, 0, 255, 200, 100, 50, 255};
    std::vector<std::uint8_t> uniform;
    for (int i = 0; i < 6; ++i) uniform.insert(uniform.end(), {200, 100, 50, 255});
    struct Case {
        util::ImageFormat encode;
        const std::vector<std::uint8_t>* rgba;
        int tolerance;
    };
    const Case cases[] = {{util::ImageFormat::Png, &varied, 0},
                          {util::ImageFormat::Bmp, &varied, 0},
                          {util::ImageFormat::Jpeg, &uniform, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encode));
        const auto file = util::encode_image(c.encode, *c.rgba, 3, 2);
        ASSERT_TRUE(file.has_value()) << file.error();
        const auto img = resources::decode_image(*file, resources::kUserPictureRules);
        ASSERT_TRUE(img.has_value()) << img.error();
        ASSERT_EQ(img->width, 3u);
        ASSERT_EQ(img->height, 2u);
        ASSERT_EQ(img->pixels.size(), c.rgba->size());
        for (size_t i = 0; i < c.rgba->size(); ++i) EXPECT_NEAR(img->pixels[i], (*c.rgba)[i], c.tolerance) << i;
    }
    const auto gif = resources::decode_image(fixture("small.gif"), resources::kUserPictureRules);
    ASSERT_TRUE(gif.has_value()) << gif.error();
    EXPECT_EQ(gif->width, 3u);
    EXPECT_EQ(gif->pixels[0], 255);
    EXPECT_EQ(gif->pixels[1], 0);
    EXPECT_EQ(gif->pixels[3], 255);
}

// Formats a use does not accept never reach a decoder; declared sizes beyond a use's limits
// are refused from the header alone, before anything is decoded.
TEST(DecodeImage, RefusesOtherFormatsAndOversizedDeclarations) {
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
    const auto jpeg = util::encode_image(util::ImageFormat::Jpeg, rgba, 4, 4).value();
    // The 4 × 4 pictures have sides above 3 and 16 pixels, above 9, so the JPEG must fail on size.
    // The BMP is just as large, yet its case expects the format error, so the format has to be
    // checked before the size.
    const resources::DecodeRules tiny{resources::ImageFormat::Png | resources::ImageFormat::Jpeg, 3, 9};
    auto png_signature = fixture("huge-declared.png");
    // A PNG signature is 8 bytes long, so the format can be recognised but no header with a size
    // follows.
    png_signature.resize(8);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        resources::DecodeRules rules;
        // Part of the expected message, looked up with find, so the wording around it is free to
        // change.
        const char* error;
    };
    const Case cases[] = {
        // A truncated 16-bit PPM used to crash the image library from the logo painter.
        {"16-bit PPM", fixture("truncated-16bit.ppm"), resources::kUserPictureRules, "not a picture format"},
        // 55 bytes of run-length TGA declaring 3072 x 11520 pixels used to decode for seconds.
        {"TGA", fixture("huge-declared.tga"), resources::kUserPictureRules, "not a picture format"},
        {"PNG header declaring 3072 x 11520", fixture("huge-declared.png"), resources::kUserPictureRules,
         "outside the limits"},
        {"JPEG where only PNG is accepted", jpeg, resources::kEmbeddedPngRules, "JPEG is not accepted"},
        {"JPEG larger than the limits", jpeg, tiny, "outside the limits"},
        {"BMP where it is not accepted",
         util::encode_image(util::ImageFormat::Bmp, rgba, 4, 4).value(), tiny, "BMP is not accepted"},
        {"garbage", {'n', 'o', 't'}, resources::kUserPictureRules, "not a picture format"},
        {"empty", {}, resources::kUserPictureRules, "not a picture format"},
        {"PNG signature only", png_signature, resources::kUserPictureRules, "PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = resources::decode_image(c.bytes, c.rules);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
}

TEST(DecodeImage, DamagedPicturesFailAsValues) {
    std::vector<std::uint8_t> rgba(16 * 16 * 4);
    // The cast wraps modulo 256: i = 37 gives 259 and is stored as 3. Neighbouring pixels
    // therefore vary.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    for (auto format : {util::ImageFormat::Png, util::ImageFormat::Jpeg, util::ImageFormat::Bmp}) {
        const auto file = util::encode_image(format, rgba, 16, 16).value();
        // The second cut drops a single byte, which a decoder may well tolerate.
        for (size_t cut : {file.size() / 2, file.size() - 1}) {
            std::vector<std::uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
            (void)resources::decode_image(part, resources::kUserPictureRules);  // no crash, either outcome
        }
    }
    auto gif = fixture("small.gif");
    // A GIF starts with a 6-byte header and a 7-byte screen descriptor. That leaves 7 of the 20
    // bytes, fewer than the 10 of an image descriptor, so no frame can be complete.
    gif.resize(20);
    EXPECT_FALSE(resources::decode_image(gif, resources::kUserPictureRules).has_value());
}

}  // namespace
