/*
 * Turns encoded image bytes into RGBA pixels, or nothing when they are unusable or a side exceeds
 * the caller's limit.
 */
#include "ui/backdrop_decode.hpp"

#include <stb/stb_image.h>

#include <climits>

namespace canvas_background {

std::optional<resources::RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    // stb takes the length as an int.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0) {
        return std::nullopt;
    }
    // Rejected from the header alone, before any pixels are decoded.
    if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > max_side || static_cast<std::uint32_t>(h) > max_side) {
        return std::nullopt;
    }
    auto image = resources::decode_image(bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
}

}  // namespace canvas_background
