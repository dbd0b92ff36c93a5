// The company-logo loader: a chosen picture is stored byte for byte, recognised by its content,
// bounded in bytes and pixels before it is decoded, and reduced once for its preview.

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_file_dialog.hpp"
#include "support/temp_dir.hpp"
#include "ui/settings/logo_loader.hpp"
#include "util/base64.hpp"
#include "util/image_encode.hpp"

namespace ui {
namespace {

// Makes a picture with a repeating pattern in which each byte is seven times its index, cut to 8
// bits: byte 40 is 280 - 256 = 24. Every fourth byte is then set to 255, making the picture
// opaque, as JPEG has no transparency to keep.
std::vector<uint8_t> picture(util::ImageFormat format, uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(size_t{w} * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    auto bytes = util::encode_image(format, rgba, w, h);
    EXPECT_TRUE(bytes);
    return *bytes;
}

// A PNG whose header declares `w` × `h` pixels (the rest of the file is a small picture's).
std::vector<uint8_t> png_declaring(uint32_t w, uint32_t h) {
    std::vector<uint8_t> png = picture(util::ImageFormat::Png, 2, 2);
    for (int i = 0; i < 4; ++i) {
        // In a PNG the width starts at byte 16 and the height at byte 20, after the signature and
        // the header chunk's length and name, each as four bytes with the highest first. 5000 is
        // 0x1388 and is written as 00 00 13 88. The header's checksum is left as it was for 2 × 2.
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return png;
}

class LogoFiles : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    test_support::TempDir dir;
};

TEST_F(LogoFiles, APictureIsStoredByteForByteWhateverItsExtension) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"logo.png", picture(util::ImageFormat::Png, 400, 200)},
        {"photo.png", picture(util::ImageFormat::Jpeg, 60, 30)},  // a JPEG named png
        {"logo.bmp", picture(util::ImageFormat::Bmp, 10, 10)},
    };
    for (const Case& c : cases) {
        const LogoChoice r = logo_from_file(write(c.name, c.bytes));
        ASSERT_EQ(r.status, LogoStatus::Loaded) << c.name;
        // Compares with the file's own bytes, so a loader that converted the JPEG to match its
        // extension would fail here.
        EXPECT_EQ(util::base64::decode(r.logo->base64).value(), c.bytes);
    }
    const LogoChoice r = logo_from_file(write("wide.png", picture(util::ImageFormat::Png, 400, 200)));
    EXPECT_EQ(r.logo->width, 400u);
    EXPECT_EQ(r.logo->height, 200u);
    // The longer side is brought to the preview limit and the other follows in proportion: 400 ×
    // 200 is 2 to 1, so the height is half the limit.
    EXPECT_EQ(r.logo->preview.width, kPreviewSide);
    EXPECT_EQ(r.logo->preview.height, kPreviewSide / 2);
}

TEST_F(LogoFiles, RefusalsLeaveNothingToStore) {
    const std::string text = "not a picture at all";
    struct Case {
        std::filesystem::path path;
        LogoStatus status;
    };
    // The two files with a false header are tiny, so only their declared size can refuse them.
    // 4097 × 4096 is 16,781,312 pixels, just 4096 more than a square of 4096, which tests close to
    // the bound, while 5000 × 5000 is far beyond it.
    const Case cases[] = {
        {write("notes.png", std::vector<uint8_t>(text.begin(), text.end())), LogoStatus::NotAnImage},
        {dir / "missing.png", LogoStatus::Unreadable},
        {dir.path(), LogoStatus::Unreadable},  // a folder
        {write("huge.png", std::vector<uint8_t>(kMaxChosenLogoBytes + 1, 0x89)), LogoStatus::TooLarge},
        {write("vast.png", png_declaring(5000, 5000)), LogoStatus::TooLarge},
        {write("long.png", png_declaring(4097, 4096)), LogoStatus::TooLarge},
    };
    for (const Case& c : cases) {
        const LogoChoice r = logo_from_file(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_FALSE(r.logo);
    }
}

TEST_F(LogoFiles, TheDialogOffersPicturesAndItsAnswerDecides) {
    const auto png = write("logo.png", picture(util::ImageFormat::Png, 8, 8));
    auto dialog = test_support::answering(png);
    auto r = choose_logo(*dialog, "Image files");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, LogoStatus::Loaded);
    ASSERT_EQ(dialog->open_requests.size(), 1u);
    ASSERT_EQ(dialog->open_requests[0].filters.size(), 1u);
    EXPECT_EQ(dialog->open_requests[0].filters[0].name, "Image files");
    EXPECT_EQ(dialog->open_requests[0].filters[0].extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "gif"}));

    // Closing the dialog without a choice is a successful result with the status Cancelled, while
    // a dialog that could not be shown is an error without any status. Callers can so stay silent
    // in the first case and report the second.
    auto cancelled = std::make_shared<test_support::FakeFileDialog>(std::optional<platform::ChosenFile>{});
    EXPECT_EQ(choose_logo(*cancelled, "x")->status, LogoStatus::Cancelled);
    auto broken = std::make_shared<test_support::FakeFileDialog>(util::fail("no display"));
    EXPECT_FALSE(choose_logo(*broken, "x"));
}

TEST(LogoText, AStoredLogoDecodesForItsPreviewWithinTheBounds) {
    const auto png = picture(util::ImageFormat::Png, 30, 60);
    auto logo = decode_logo_text(util::base64::encode(png));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->width, 30u);
    EXPECT_EQ(logo->preview.height, 60u);  // small pictures are kept as they are
    EXPECT_FALSE(decode_logo_text("not base64!"));
    EXPECT_FALSE(decode_logo_text(util::base64::encode(std::string_view("junk"))));
    EXPECT_FALSE(decode_logo_text(util::base64::encode(png_declaring(5000, 5000))));
    // Four base64 characters carry three bytes. For a limit of 1000 this makes (333 + 2) × 4 =
    // 1340 characters, or 1005 bytes; whatever the division cuts off, the decoded size exceeds the
    // limit by at least 4.
    EXPECT_FALSE(decode_logo_text(std::string((kMaxChosenLogoBytes / 3 + 2) * 4, 'A')));
}

TEST(LogoText, ReductionAveragesByCoverage) {
    resources::RgbaImage img{4, 2, {}};
    // Left half opaque red, right half transparent.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            img.pixels.insert(img.pixels.end(), {255, 0, 0, static_cast<uint8_t>(left ? 255 : 0)});
        }
    }
    // Halving 4 × 2 gives 2 × 1, so each new pixel covers a block of 2 × 2: the left block is all
    // opaque red and the right one all transparent. The first pixel must stay pure red, and byte
    // 7, the second pixel's alpha, must stay 0.
    const auto small = reduce_image(img, 2);
    ASSERT_EQ(small.width, 2u);
    ASSERT_EQ(small.height, 1u);
    EXPECT_EQ(std::vector<uint8_t>(small.pixels.begin(), small.pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(small.pixels[7], 0);
}

}  // namespace
}  // namespace ui
