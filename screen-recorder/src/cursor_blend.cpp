/*
 * Clips the cursor rectangle to the frame, then blends the remaining pixels row by row into the
 * BGRA buffer in place.
 */
#include "screen-recorder/src/cursor_blend.hpp"

#include <algorithm>

namespace screen_recorder {

void blend_cursor(uint8_t* bgra, size_t stride, uint32_t width, uint32_t height, const uint32_t* cursor,
                  uint32_t cw, uint32_t ch, int64_t left, int64_t top) {
    // With left = -3 and cw = 16, x runs from 0 to 12 and reads source columns 3 to 15. A cursor
    // wholly outside gives an empty range, so nothing is drawn.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(left + cw, width);
    const int64_t y1 = std::min<int64_t>(top + ch, height);
    for (int64_t y = y0; y < y1; ++y) {
        const uint32_t* src = cursor + static_cast<size_t>(y - top) * cw;
        uint8_t* dst = bgra + static_cast<size_t>(y) * stride;
        for (int64_t x = x0; x < x1; ++x) {
            const uint32_t p = src[x - left];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            uint8_t* d = dst + 4 * x;
            const uint32_t keep = 255 - a;
            // Premultiplied source over destination: d = s + d × (1 − a), rounded.
            d[0] = static_cast<uint8_t>(std::min<uint32_t>(255, (p & 0xff) + (d[0] * keep + 127) / 255));
            // The cap at 255 keeps a colour larger than its alpha from wrapping around in the
            // byte.
            d[1] = static_cast<uint8_t>(std::min<uint32_t>(255, ((p >> 8) & 0xff) + (d[1] * keep + 127) / 255));
            d[2] = static_cast<uint8_t>(std::min<uint32_t>(255, ((p >> 16) & 0xff) + (d[2] * keep + 127) / 255));
        }
    }
}

}  // namespace screen_recorder
