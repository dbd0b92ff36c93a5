#pragma once
// The size a picture file declares, read from its header without decoding any pixel, so that a
// caller can refuse a picture by its size before decoding it.

#include <cstdint>
#include <span>

#include "util/result.hpp"

namespace resources {

struct ImageDimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Width and height from the header of a PNG, JPEG, GIF, BMP or other format the image decoder
// reads; an error when the bytes are no such picture or declare an empty size.
[[nodiscard]] util::Result<ImageDimensions> image_dimensions(std::span<const std::uint8_t> bytes);

}  // namespace resources
