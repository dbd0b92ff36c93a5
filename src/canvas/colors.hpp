#pragma once
// Colours of the canvas painter. The painter takes straight (unmultiplied) 8-bit RGBA, which
// is how the GUI toolkit's renderer blends. Colours stored in the drawing and in the settings
// are straight and used as they are. The fixed colours of the canvas are written as
// premultiplied quadruples and go through `premultiplied`, which finds the straight colour that
// blends the same; a premultiplied colour whose colour bytes exceed its alpha (which adds light
// rather than covering) has no straight equal and is taken at full channel value.

#include <algorithm>
#include <cstdint>

#include "util/rgba8.hpp"

namespace canvas {

using util::Rgba8;

[[nodiscard]] constexpr Rgba8 premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 0) return Rgba8{0, 0, 0, 0};
    auto straight = [a](uint8_t c) -> uint8_t {
        const unsigned v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
        return static_cast<uint8_t>(std::min(v, 255u));
    };
    return Rgba8{straight(r), straight(g), straight(b), a};
}

// A straight colour whose alpha is replaced (stroke colours fill at alpha 100).
[[nodiscard]] constexpr Rgba8 with_alpha(Rgba8 c, uint8_t a) { return Rgba8{c.r, c.g, c.b, a}; }

// Frame colours of selected and hovered elements.
inline constexpr Rgba8 kSelectedFrameColor = premultiplied(200, 200, 200, 200);
inline constexpr Rgba8 kHoveredFrameColor = premultiplied(200, 200, 200, 100);

}  // namespace canvas
