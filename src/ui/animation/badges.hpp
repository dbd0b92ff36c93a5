#pragma once
// The numbered cylinder badges that the render thread draws into the animation frame: a dark
// disc, a white ring and the cylinder number in DejaVu Sans, one square bitmap per cylinder,
// cached while the badge size and the cylinder count stay the same.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ui::native_anim {

struct BadgeBitmap {
    std::vector<uint8_t> rgba;  // side × side, straight alpha
    int32_t side = 0;
};

// One badge: disc of radius `s` centred in a `side` × `side` bitmap, ring of `ring_width`, the
// number at a pixel size of 1.3 × s centred on its glyphs' box. Without a usable font the badge
// has no number.
[[nodiscard]] BadgeBitmap render_anim_text(uint32_t number, double s, double ring_width, int32_t side,
                                           std::span<const uint8_t> font);

struct BadgeCache {
    int32_t size_key = 0;  // round(radius × 4)
    uint32_t cylinders = 0;
    std::optional<std::vector<BadgeBitmap>> bitmaps;
};

// Draws the badges of `cylinders` cells into an opaque RGBA buffer of bw × bh that shows a
// strip `iw` pixels wide at its natural size.
void draw_badges(uint8_t* pixels, int32_t bw, int32_t bh, uint32_t iw, uint32_t cylinders, BadgeCache& cache,
                 std::span<const uint8_t> font);

}  // namespace ui::native_anim
