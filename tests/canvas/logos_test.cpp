#include "canvas/logos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "canvas/recording_painter.hpp"
#include "fake_logo_services.hpp"
#include "fake_metrics.hpp"
#include "support/deadline.hpp"

namespace canvas {
namespace {

using testing::fake_logo_text;
using testing::FakeLogoServices;

const testing::FakeMetrics kMetrics;
const Rect kR{{0, 0}, {1000, 800}};

struct Frame {
    RecordingPainter painter;
    LogoRects rects;
};

class LogosTest : public ::testing::Test {
protected:
    Frame paint(bool dragging = false) {
        Frame f;
        PaintContext ctx{f.painter, kMetrics};
        f.rects = paint_logos(ctx, kR, s, company, app, services, dragging);
        return f;
    }
    settings::Settings s = settings::Settings::defaults();
    CompanyLogoCache company;
    AppLogoCache app;
    FakeLogoServices fake;
    LogoServices services = fake.services();
};

TEST(LogoGeometry, SizeFitsTheMaximumBoxAndNeverEnlarges) {
    EXPECT_EQ(company_logo_size(400, 100, 200, 200), (Vec2{200, 50}));
    EXPECT_EQ(company_logo_size(100, 50, 200, 200), (Vec2{100, 50}));
    EXPECT_EQ(company_logo_size(100, 400, 200, 200), (Vec2{50, 200}));
    EXPECT_EQ(company_logo_size(0, 50, 200, 200), (Vec2{0, 0}));
}

TEST(LogoGeometry, PositionStaysInsideAndStepsRightOfTheAppLogo) {
    EXPECT_EQ(company_logo_position({5000, 300}, {200, 50}, kR, std::nullopt), (Vec2{800, 300}));
    EXPECT_EQ(company_logo_position({-50, -50}, {200, 50}, kR, std::nullopt), (Vec2{0, 0}));
    const Rect app{{10, 10}, {130, 50}};
    EXPECT_EQ(company_logo_position({50, 20}, {200, 50}, kR, app), (Vec2{130, 20}));
    EXPECT_EQ(company_logo_position({50, 60}, {200, 50}, kR, app), (Vec2{50, 60}));
}

TEST(LogoPixels, OpacityIsBakedAsPremultipliedAndUploadedStraight) {
    resources::RgbaImage img{3, 1, {255, 255, 255, 255, 200, 100, 50, 0, 255, 0, 0, 128}};
    const resources::RgbaImage baked = bake_logo_opacity(img, 0.5);
    EXPECT_EQ(baked.pixels, (std::vector<uint8_t>{127, 127, 127, 127, 0, 0, 0, 0, 127, 0, 0, 64}));
    const resources::RgbaImage straight = straight_pixels(baked);
    EXPECT_EQ(straight.pixels, (std::vector<uint8_t>{255, 255, 255, 127, 0, 0, 0, 0, 255, 0, 0, 64}));
}

TEST_F(LogosTest, EmptySettingsPaintOnlyTheAppLogo) {
    const Frame f = paint();
    EXPECT_FALSE(f.rects.company_logo);
    EXPECT_FALSE(f.rects.user_name);
    ASSERT_TRUE(f.rects.app_logo);
    EXPECT_EQ(*f.rects.app_logo, (Rect{{10, 10}, {130, 50}}));
    EXPECT_EQ(fake.textures_made, (std::vector<std::string>{"app_logo"}));
    // Baked at 0.45: a white opaque pixel becomes (114, 114, 114, 114) premultiplied.
    EXPECT_EQ(fake.texture_pixels[0].pixels[3], 114);
}

TEST_F(LogosTest, CompanyLogoAppLogoAndStampInOrder) {
    s.logo_base64 = fake_logo_text(400, 100);
    s.logo_position_x = 5000;
    s.logo_position_y = 100;
    s.user_name = "ab";
    paint();  // the first frame fills the application logo's cache
    const Frame f = paint();
    ASSERT_TRUE(f.rects.company_logo);
    EXPECT_EQ(*f.rects.company_logo, (Rect{{800, 100}, {1000, 150}}));
    const auto images = f.painter.all<PaintedImage>();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].rect, *f.rects.company_logo);
    EXPECT_EQ(images[1].rect, *f.rects.app_logo);
    EXPECT_EQ(images[0].tint, (Rgba8{255, 255, 255, 255}));
    // The stamp: "ab" at 30 points is 30 × 37.5; its text stands 20 and 15 from the corner.
    ASSERT_TRUE(f.rects.user_name);
    EXPECT_EQ(*f.rects.user_name, (Rect{{940, 742.5f}, {990, 790}}));
    const auto box = f.painter.all<PaintedRectFilled>();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].color, (Rgba8{255, 255, 255, 128}));
    EXPECT_EQ(f.painter.all<PaintedText>()[0].origin, (Vec2{950, 747.5f}));
    EXPECT_EQ(fake.decodes(), 2u);  // the company logo and the application logo, once each
}

TEST_F(LogosTest, LogoIsDecodedOncePerSourceText) {
    s.logo_base64 = fake_logo_text(10, 10);
    paint();
    paint();
    paint();
    EXPECT_EQ(fake.decodes(), 2u);

    // Same length, same first and last byte, other pixels: a new logo.
    const std::string other = fake_logo_text(10, 10, {100, 2, 3, 255});
    ASSERT_EQ(other.size(), s.logo_base64->size());
    ASSERT_EQ(other.front(), s.logo_base64->front());
    ASSERT_EQ(other.back(), s.logo_base64->back());
    s.logo_base64 = other;
    paint();
    EXPECT_EQ(fake.decodes(), 3u);
    EXPECT_EQ(fake.textures_made.back(), "company_logo");
    EXPECT_EQ(fake.texture_pixels.back().pixels[0], 100);  // 50 premultiplied at half opacity
}

// The program decodes the company logo (outside bytes of any size) on a worker: frames go on
// without it until its texture exists, and the texture is made on the painting thread.
TEST_F(LogosTest, CompanyLogoIsDecodedOnAWorker) {
    services.decode_in_background = true;
    s.logo_base64 = fake_logo_text(10, 10);
    const std::vector<uint8_t> company_bytes = *util::base64::decode(*s.logo_base64);
    EXPECT_FALSE(paint().rects.company_logo);  // the decode has only started
    ASSERT_TRUE(test_support::wait_until([&] { return paint().rects.company_logo.has_value(); },
                                         test_support::kPatience, std::chrono::milliseconds(5)));
    std::vector<std::string> company_decoded_on;
    for (const auto& call : fake.decode_calls()) {
        if (call.bytes == company_bytes) company_decoded_on.push_back(call.thread);
    }
    EXPECT_EQ(company_decoded_on, std::vector<std::string>{"company-logo-decode"});
    EXPECT_EQ(fake.textures_made.front(), "app_logo");
    EXPECT_EQ(fake.textures_made.back(), "company_logo");
    EXPECT_EQ(fake.texture_pixels.back().pixels[3], 127);  // opacity baked on the worker

    // A text that does not decode ends as failed, not retried every frame.
    s.logo_base64 = util::base64::encode(std::string_view("junk"));
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            EXPECT_FALSE(paint().rects.company_logo);
            return company.failed;
        },
        test_support::kPatience, std::chrono::milliseconds(5)));
}

// A logo that does not decode is not painted and not decoded again until the text changes.
TEST_F(LogosTest, FailedDecodeIsNotRetriedEveryFrame) {
    s.logo_base64 = "not base64!";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(paint().rects.company_logo);
    EXPECT_EQ(fake.decodes(), 1u);  // the application logo only: the Base64 itself failed

    s.logo_base64 = util::base64::encode(std::string_view("junk"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(paint().rects.company_logo);
    EXPECT_EQ(fake.decodes(), 2u);
    EXPECT_TRUE(company.failed);

    s.logo_base64 = fake_logo_text(4, 4);
    EXPECT_TRUE(paint().rects.company_logo);
    EXPECT_FALSE(company.failed);
}

TEST_F(LogosTest, MissingAppLogoIsNotLookedUpEveryFrame) {
    fake.assets.clear();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(paint().rects.app_logo);
    EXPECT_EQ(fake.asset_reads, 1);
}

TEST_F(LogosTest, DraggedLogoOverTheAppLogoStepsRightOfIt) {
    s.logo_base64 = fake_logo_text(50, 20);
    s.logo_position_x = 20;
    s.logo_position_y = 15;
    paint();
    const Frame f = paint();
    EXPECT_EQ(f.rects.company_logo->min, (Vec2{130, 15}));
}

TEST_F(LogosTest, AlignmentGuidesWhileDragging) {
    s.logo_base64 = fake_logo_text(50, 20);
    s.logo_position_x = 10;  // left edge on the application logo's
    s.logo_position_y = 200;
    s.user_name = "ab";
    paint();
    auto guides = [](const Frame& f) {
        std::vector<PaintedLine> out;
        for (const auto& l : f.painter.all<PaintedLine>()) {
            if (l.color == Rgba8{0, 120, 255, 255}) out.push_back(l);
        }
        return out;
    };
    EXPECT_TRUE(guides(paint(false)).empty());
    auto g = guides(paint(true));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].a, (Vec2{10, 0}));
    EXPECT_EQ(g[0].b, (Vec2{10, 800}));

    s.logo_position_x = 500;
    s.logo_position_y = 770;  // bottom 790 = the stamp box's bottom
    g = guides(paint(true));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].a, (Vec2{0, 790}));

    s.user_name.clear();
    EXPECT_TRUE(guides(paint(true)).empty());
}

}  // namespace
}  // namespace canvas
