// Geometry of the central canvas panel: the fit of a new backdrop, the view transform, the bars
// around the image, the video letterbox, the floating animation's place and the clear flash.

#include "app/canvas/view.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

const RectF kCanvas{{0, 50}, {1000, 750}};  // 1,000 × 700 points below a 50-point toolbar

void expect_rect(const RectF& r, float x0, float y0, float x1, float y1, const char* what) {
    EXPECT_NEAR(r.min.x, x0, 1e-3) << what;
    EXPECT_NEAR(r.min.y, y0, 1e-3) << what;
    EXPECT_NEAR(r.max.x, x1, 1e-3) << what;
    EXPECT_NEAR(r.max.y, y1, 1e-3) << what;
}

TEST(BackdropFit, ALargeImageShrinksASmallOneKeepsItsSize) {
    // 1,600 × 900 pixels at 1 pixel per point: s = 0.625, 1,000 × 562.5 centred vertically.
    const RectF big = fitted_backdrop_rect(kCanvas, {1600, 900}, 1.0f);
    expect_rect(big, 0, 400 - 281.25f, 1000, 400 + 281.25f, "1600 x 900");
    // 400 × 300: never enlarged, centred.
    expect_rect(fitted_backdrop_rect(kCanvas, {400, 300}, 1.0f), 300, 250, 700, 550, "400 x 300");
    // At 2 pixels per point the image is half as large in points.
    expect_rect(fitted_backdrop_rect(kCanvas, {800, 600}, 2.0f), 300, 250, 700, 550, "800 x 600 at 2");
    // No size: the canvas.
    expect_rect(fitted_backdrop_rect(kCanvas, {0, 300}, 1.0f), 0, 50, 1000, 750, "no width");
}

TEST(ViewTransform, FitsTheAuthoringRectangleIntoTheCanvas) {
    // Right after a fit the transform is the identity, up to rounding.
    const auto fitted = to_authoring_rect(fitted_backdrop_rect(kCanvas, {1600, 900}, 1.0f));
    const ViewTransform same = view_transform(kCanvas, fitted, false, true);
    EXPECT_NEAR(same.scale, 1.0f, 1e-6);
    EXPECT_NEAR(same.offset.x, 0.0f, 1e-3);
    EXPECT_NEAR(same.offset.y, 0.0f, 1e-3);

    // A 400 × 300 authoring rectangle is magnified by min(1000/400, 700/300) = 2.333.
    const std::array<float, 4> small{300, 250, 400, 300};
    const ViewTransform t = view_transform(kCanvas, small, false, true);
    EXPECT_NEAR(t.scale, 700.0f / 300.0f, 1e-5);
    // Its centre lands on the canvas's centre.
    const PointF c = t.apply(PointF{500, 400});
    EXPECT_NEAR(c.x, 500, 1e-3);
    EXPECT_NEAR(c.y, 400, 1e-3);

    // The window grew: the drawing grows with the image and stays centred over it.
    const RectF wider{{0, 50}, {1400, 750}};
    const ViewTransform w = view_transform(wider, fitted, false, true);
    const float s = 700.0f / 562.5f;
    EXPECT_NEAR(w.scale, s, 1e-5);
    EXPECT_NEAR(w.apply(PointF{0, 400}).x, 700 - 500 * s, 1e-3);
}

TEST(ViewTransform, IdentityWithoutRectVideoTextureOrSize) {
    const std::array<float, 4> r{0, 0, 400, 300};
    EXPECT_TRUE(view_transform(kCanvas, std::nullopt, false, true).is_identity());
    EXPECT_TRUE(view_transform(kCanvas, r, true, true).is_identity());
    EXPECT_TRUE(view_transform(kCanvas, r, false, false).is_identity());
    EXPECT_TRUE(view_transform(kCanvas, std::array<float, 4>{0, 0, 0, 300}, false, true).is_identity());
    EXPECT_TRUE(view_transform(kCanvas, std::array<float, 4>{0, 0, -5, 300}, false, true).is_identity());
    EXPECT_TRUE(view_transform(kCanvas, std::array<float, 4>{0, 0, std::nanf(""), 300}, false, true).is_identity());
}

TEST(BackdropBars, OnlyTheMarginsAroundTheImageAreBlack) {
    // Identity and no authoring rectangle: the image's pixels taken as points, never magnified.
    const ViewTransform id;
    const RectF image = backdrop_image_rect(kCanvas, id, kCanvas, {400, 300});
    expect_rect(image, 300, 250, 700, 550, "image");
    const auto bars = margin_bars(kCanvas, image);
    ASSERT_EQ(bars.size(), 4u);
    expect_rect(bars[0], 0, 50, 1000, 250, "above");
    expect_rect(bars[1], 0, 550, 1000, 750, "below");
    expect_rect(bars[2], 0, 250, 300, 550, "left");
    expect_rect(bars[3], 700, 250, 1000, 550, "right");

    // A transformed drawing rectangle that fills the width: bars above and below only.
    const std::array<float, 4> a{0, 0, 1600, 900};
    const ViewTransform t = view_transform(kCanvas, a, false, true);
    const RectF mapped = backdrop_image_rect(kCanvas, t, drawing_rect(kCanvas, t, a), {1600, 900});
    EXPECT_EQ(margin_bars(kCanvas, mapped).size(), 2u);

    // An image larger than the canvas is clipped: no bars.
    EXPECT_TRUE(margin_bars(kCanvas, {{-10, 0}, {2000, 900}}).empty());
}

TEST(VideoPlayer, LetterboxedToTheVideo) {
    const RectF canvas{{0, 0}, {1000, 1000}};
    // 1,920 × 1,080 in 1,000 × 1,000 pixels: 1,000 × 563, 218 pixels down.
    const PixelRectI r = video_player_rect(canvas, {0, 0}, 1.0f, std::array<uint32_t, 2>{1920, 1080});
    EXPECT_EQ(r, (PixelRectI{0, 218, 1000, 563}));
    const auto bars = margin_bars(canvas, video_rect_in_points(r, {0, 0}, 1.0f));
    ASSERT_EQ(bars.size(), 2u);  // above and below
    // A tall video: pillarbox.
    const PixelRectI tall = video_player_rect(canvas, {0, 0}, 1.0f, std::array<uint32_t, 2>{1080, 1920});
    EXPECT_EQ(tall, (PixelRectI{218, 0, 563, 1000}));
    // The window's place on the screen and the scale count.
    const PixelRectI placed = video_player_rect({{10, 50}, {510, 550}}, {100, 200}, 2.0f, std::nullopt);
    EXPECT_EQ(placed, (PixelRectI{220, 500, 1000, 1000}));
    // Unknown video size or an empty canvas: at least 1 × 1.
    EXPECT_EQ(video_player_rect({{0, 0}, {0, 0}}, {0, 0}, 1.0f, std::array<uint32_t, 2>{1920, 1080}),
              (PixelRectI{0, 0, 1, 1}));
}

TEST(FloatingAnimation, ScaledToFitAndKeptInside) {
    const RectF canvas{{0, 0}, {1000, 600}};
    // Fits: centred on the marker and vertically.
    expect_rect(floating_animation_rect({400, 200}, canvas, 500), 300, 200, 700, 400, "centred");
    // Near the right edge: pushed left until its right edge is the canvas's.
    expect_rect(floating_animation_rect({400, 200}, canvas, 950), 600, 200, 1000, 400, "right edge");
    // Near the left edge: no further left than the canvas.
    EXPECT_NEAR(floating_animation_rect({400, 200}, canvas, 10).min.x, 0, 1e-4);
    // Too large: 0.05 steps down until it fits (2,000 wide needs 0.5).
    const RectF big = floating_animation_rect({2000, 300}, canvas, 500);
    EXPECT_NEAR(big.max.x - big.min.x, 1000, 1.0);
    // Far too large: it stops at about 0.05 and overflows, right edge aligned.
    const RectF huge = floating_animation_rect({100000, 300}, canvas, 500);
    EXPECT_NEAR((huge.max.x - huge.min.x) / 100000, 0.05, 1e-3);
    EXPECT_NEAR(huge.max.x, 1000, 1e-2);
}

TEST(ClearFlash, FadesFrom200ToNothingInOneSecond) {
    EXPECT_EQ(clear_flash_alpha(0.0), 200);
    EXPECT_EQ(clear_flash_alpha(0.5), 50);
    EXPECT_EQ(clear_flash_alpha(0.999), 0);
    EXPECT_EQ(clear_flash_alpha(1.0), std::nullopt);
    EXPECT_EQ(clear_flash_alpha(-1.0), 200);  // a clock that went back counts as the start
}

}  // namespace
}  // namespace app
