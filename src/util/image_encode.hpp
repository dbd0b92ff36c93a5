#pragma once
// Encoding of 8-bit RGBA pictures (rows top to bottom, no padding) into image files in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace util {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Bmp, Tga };

// PNG, 8-bit RGBA (colour type 6), not interlaced, fastest zlib level with adaptive per-row
// filters: quick to write, still far smaller than the raw pixels.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                           std::uint32_t height);
// Any format: PNG as above; baseline JPEG of the colour channels (alpha dropped) at quality
// 75; 32-bit BMP with its alpha channel (BITMAPV4 header with bit-field masks); uncompressed
// 32-bit TGA.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_image(ImageFormat format, std::span<const std::uint8_t> rgba,
                                                             std::uint32_t width, std::uint32_t height);

// The format a file extension names, compared without regard to ASCII case: "png", "jpg",
// "jpeg", "bmp", "tga" (without the dot). Nothing for any other.
[[nodiscard]] std::optional<ImageFormat> image_format_for_extension(std::string_view extension);

}  // namespace util
