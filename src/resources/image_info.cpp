/*
 * Asks stb_image for the size in a picture's header and turns its status code and signed numbers
 * into unsigned dimensions or an error.
 */
#include "resources/image_info.hpp"

#include <climits>

#include <stb/stb_image.h>

namespace resources {

util::Result<ImageDimensions> image_dimensions(std::span<const std::uint8_t> bytes) {
    // stb_image takes the length as an int, so a longer input is refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return util::fail("image size: {} bytes", bytes.size());
    }
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0) {
        return util::fail("image size: {}", stbi_failure_reason());
    }
    if (w <= 0 || h <= 0) return util::fail("image size: {} x {}", w, h);
    return ImageDimensions{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace resources
