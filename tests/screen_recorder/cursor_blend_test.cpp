/*
 * Draws a small cursor onto a uniform grey frame at several offsets and checks the blue value of
 * each frame pixel, plus the red value under the cursor's centre. Each case starts from a fresh
 * frame, so no drawing carries over. What a pixel should hold is worked out from the cursor's
 * offset alone, which covers clipping with the same loop.
 */
#include "screen-recorder/src/cursor_blend.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace screen_recorder {
namespace {

// A 4 × 4 frame of grey 100 and a 3 × 3 cursor: opaque red centre, half-transparent white
// corners (premultiplied 0x80808080), fully transparent elsewhere.
std::vector<uint32_t> cursor() {
    const uint32_t t = 0x00000000, h = 0x80808080, r = 0xFFFF0000;
    return {h, t, h, t, r, t, h, t, h};
}

std::vector<uint8_t> frame() { return std::vector<uint8_t>(4 * 4 * 4, 100); }

// Pixels are stored B, G, R, A in rows of 16 bytes: red at (2, 2) is byte (2 × 4 + 2) × 4 + 2 =
// 42.
int red_at(const std::vector<uint8_t>& f, int x, int y) { return f[(y * 4 + x) * 4 + 2]; }
int blue_at(const std::vector<uint8_t>& f, int x, int y) { return f[(y * 4 + x) * 4 + 0]; }

TEST(CursorBlend, DrawsPremultipliedPixelsAndClipsAtEveryEdge) {
    struct Case {
        const char* name;
        // Frame position of the cursor's top-left pixel. At (3, 3) just that pixel is inside, and
        // the centre would fall on (4, 4).
        int64_t left, top;
        int centre_x, centre_y;  // where the red centre lands, -1 when outside
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2},
        {"past the top-left corner", -1, -1, 0, 0},
        {"past the bottom-right corner", 3, 3, -1, -1},
        {"far outside", 100, -100, -1, -1},
    };
    for (const auto& c : cases) {
        auto f = frame();
        const auto cur = cursor();
        blend_cursor(f.data(), 16, 4, 4, cur.data(), 3, 3, c.left, c.top);
        int changed = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool centre = x == c.centre_x && y == c.centre_y;
                // Corners outside the frame match no x and y from 0 to 3, so they are skipped
                // without a special case.
                const bool corner = (x == c.left || x == c.left + 2) && (y == c.top || y == c.top + 2);
                if (centre) {
                    EXPECT_EQ(red_at(f, x, y), 255) << c.name;
                    EXPECT_EQ(blue_at(f, x, y), 0) << c.name;
                } else if (corner) {
                    // 0x80 + 100 × (255 − 128) / 255 = 128 + 50
                    EXPECT_EQ(blue_at(f, x, y), 178) << c.name << " corner " << x << "," << y;
                } else {
                    EXPECT_EQ(blue_at(f, x, y), 100) << c.name << " untouched " << x << "," << y;
                }
                changed += blue_at(f, x, y) != 100;
            }
        }
        // Selects the far outside case, where the frame must stay as it was.
        if (c.centre_x < 0 && c.left > 4) {
            EXPECT_EQ(changed, 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace screen_recorder
