#pragma once
// Pixel images for the GUI: decoding embedded pictures and rasterising SVG icons. Pure
// functions with no GPU involvement, so they can run and be tested without a window.

#include <cstdint>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace resources {

// 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Decodes a PNG, JPEG, GIF (first frame), BMP, TGA or similar picture, format recognised from
// the content, into RGBA. The dimensions are checked before any pixel is decoded.
[[nodiscard]] util::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

// Rasterises an SVG document so that it fits a square of `square` × `square` pixels with its
// aspect ratio kept; the image has the fitted size (a square document gives square × square).
[[nodiscard]] util::Result<RgbaImage> rasterize_svg(std::span<const std::uint8_t> svg, std::uint32_t square);

// Converts cairo's native-endian premultiplied ARGB32 pixels (B, G, R, A in memory on little
// endian machines) into straight RGBA. `stride` is the source row length in bytes.
[[nodiscard]] RgbaImage unpremultiply_argb32(const std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t stride);

}  // namespace resources
