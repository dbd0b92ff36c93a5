#include "ui/backdrop/decode.hpp"

namespace canvas_background {

std::optional<resources::RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    // Backdrops are stored as PNG (captures) or JPEG (added pictures).
    const resources::DecodeRules rules{resources::ImageFormat::Png | resources::ImageFormat::Jpeg, max_side,
                                       static_cast<std::uint64_t>(max_side) * max_side};
    auto image = resources::decode_image(bytes, rules);
    if (!image) return std::nullopt;
    return std::move(*image);
}

}  // namespace canvas_background
