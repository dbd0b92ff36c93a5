#pragma once
// Decoding a backdrop picture for the canvas. Runs on the loader threads, never on the UI
// thread; the size is read from the header before any pixel is decoded, so a picture that
// no texture could hold is refused without allocating for it.

#include <cstdint>
#include <optional>
#include <span>

#include "resources/image.hpp"

namespace canvas_background {

// The largest texture side assumed until the renderer reports its own.
inline constexpr std::uint32_t kDefaultMaxTextureSide = 8192;

// A PNG or JPEG picture, as 8-bit straight-alpha RGBA (the GUI's texture
// format). Nothing when the bytes do not decode, or when a side is 0 or above `max_side`.
[[nodiscard]] std::optional<resources::RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t max_side = kDefaultMaxTextureSide);

}  // namespace canvas_background
