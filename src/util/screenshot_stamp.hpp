#pragma once
// The caption that every exported screenshot carries while the drawing's 360° marker is moved
// by a user offset: a dark strip 30 pixels high appended below the picture, with the text
// "360° offset: {}px" in red, so the offset travels with the image wherever it goes.

#include <cstdint>
#include <span>

#include <string>

#include "util/result.hpp"
#include "util/rgba_image.hpp"

namespace util {

struct StampStyle {
    static constexpr std::uint32_t kStripHeight = 30;
    static constexpr std::uint8_t kStrip[4] = {40, 40, 40, 255};
    static constexpr std::uint8_t kText[4] = {255, 80, 80, 255};
    static constexpr float kTextPixels = 18.0f;  // ascender − descender, scaled
    static constexpr int kTextLeft = 10;
    static constexpr int kTextTop = 6;  // below the picture
};

// The text written into the strip: "360° offset: -12px".
[[nodiscard]] std::string stamp_caption(std::int32_t offset);

// A new image `width` × (`height` + 30): the picture on top (pixels with alpha 0 become
// (0, 0, 0, 0), all others are copied), the strip below it, the caption drawn with the
// TrueType font `font_ttf` (face 0; the embedded DejaVu Sans) at 18 pixels, 10 pixels from
// the left edge and 6 pixels below the picture, cut at the right edge. A font that does not
// parse leaves the strip without text. The result keeps the input's offset. Errors: pixel
// buffer shorter than its size says, or an image beyond 2^30 − 1 pixels wide or 4 GiB.
[[nodiscard]] Result<RgbaImage> stamp_screenshot(const RgbaImage& image, std::int32_t offset,
                                                 std::span<const std::uint8_t> font_ttf);

}  // namespace util
