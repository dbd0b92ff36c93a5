#include <climits>
#include <cstring>
#include <memory>

#include <stb/stb_image.h>

#include "resources/image.hpp"

namespace resources {

namespace {
// Larger pictures are refused before decoding: nothing the program embeds or shows comes near.
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;
}  // namespace

util::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return util::fail("decode image: {} bytes", bytes.size());
    }
    const auto len = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), len, &w, &h, &channels) == 0) {
        return util::fail("decode image: {}", stbi_failure_reason());
    }
    if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxPixels) {
        return util::fail("decode image: unsupported size {} x {}", w, h);
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4),
                                                   stbi_image_free);
    if (!data) {
        return util::fail("decode image: {}", stbi_failure_reason());
    }
    RgbaImage img;
    img.width = static_cast<std::uint32_t>(w);
    img.height = static_cast<std::uint32_t>(h);
    img.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::memcpy(img.pixels.data(), data.get(), img.pixels.size());
    return img;
}

}  // namespace resources
