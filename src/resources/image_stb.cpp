// A private build of stb_image: its functions are static to this file (no clash with the shared
// library), only the BMP and GIF decoders exist, and pictures with a side above 16384 are refused
// by stb itself as a second line behind the caller's limits.

#include <climits>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 14)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "resources/image_stb.hpp"

namespace resources::detail {

util::Result<std::pair<std::uint32_t, std::uint32_t>> stb_bmp_gif_size(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return util::fail("too large");
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0) {
        return util::fail("{}", stbi_failure_reason());
    }
    if (w <= 0 || h <= 0) return util::fail("no pixels");
    return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

util::Result<RgbaImage> stb_bmp_gif_decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return util::fail("decode image: too large");
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> data(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4), stbi_image_free);
    if (!data || w <= 0 || h <= 0) return util::fail("decode image: {}", stbi_failure_reason());
    RgbaImage img;
    img.width = static_cast<std::uint32_t>(w);
    img.height = static_cast<std::uint32_t>(h);
    img.pixels.assign(data.get(), data.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return img;
}

}  // namespace resources::detail
