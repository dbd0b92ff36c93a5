// The parts of the framebuffer the host clears around what the frame drew first.

#include "main/window_host.hpp"

#include <gtest/gtest.h>

namespace qrv_main {
namespace {

using R = app::PixelRectI;

TEST(RectsAround, CoverTheFramebufferOutsideTheDrawnRectangleOnce) {
    const struct {
        const char* what;
        // The drawn rectangle counts after clipping to the framebuffer: {-100, -50, 300, 150}
        // covers x 0 to 200 and y 0 to 100, which leaves {0, 100, 1280, 700} below and {200, 0,
        // 1080, 100} to the right.
        R covered;
        // Order matters, since whole vectors are compared: above, below, left, right, with empty
        // strips left out. For "inside", 60 + 708 = 768 leaves 32 rows below.
        std::vector<R> around;
    } cases[] = {
        {"inside", {10, 60, 1259, 708}, {{0, 0, 1280, 60}, {0, 768, 1280, 32}, {0, 60, 10, 708}, {1269, 60, 11, 708}}},
        {"all of it", {0, 0, 1280, 800}, {}},
        {"full width", {0, 58, 1280, 708}, {{0, 0, 1280, 58}, {0, 766, 1280, 34}}},
        {"beyond the corner", {1200, 700, 500, 500}, {{0, 0, 1280, 700}, {0, 700, 1200, 100}}},
        {"before the corner", {-100, -50, 300, 150}, {{0, 100, 1280, 700}, {200, 0, 1080, 100}}},
        {"outside", {1300, 0, 100, 100}, {{0, 0, 1280, 800}}},
        {"empty", {100, 100, 0, 50}, {{0, 0, 1280, 800}}},
        {"negative size", {100, 100, -20, 50}, {{0, 0, 1280, 800}}},
        {"far out", {2147483000, 2147483000, 2147483647, 2147483647}, {{0, 0, 1280, 800}}},
    };
    for (const auto& c : cases) EXPECT_EQ(rects_around(1280, 800, c.covered), c.around) << c.what;
    EXPECT_TRUE(rects_around(0, 0, {0, 0, 10, 10}).empty()) << "no framebuffer";
}

}  // namespace
}  // namespace qrv_main
