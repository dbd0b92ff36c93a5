#pragma once
// BMP and GIF (first frame) through a private copy of stb_image that holds those two decoders
// and nothing else, so bytes that claim to be BMP or GIF can never reach another decoder.

#include <cstdint>
#include <span>
#include <utility>

#include "resources/image.hpp"
#include "util/result.hpp"

namespace resources::detail {

// The declared width and height, read from the header without decoding.
[[nodiscard]] util::Result<std::pair<std::uint32_t, std::uint32_t>> stb_bmp_gif_size(std::span<const std::uint8_t> bytes);
// The pixels as 8-bit straight RGBA.
[[nodiscard]] util::Result<RgbaImage> stb_bmp_gif_decode(std::span<const std::uint8_t> bytes);

}  // namespace resources::detail
