#pragma once
// LogoServices for tests: "images" are 8 bytes of width and height (u32, little endian)
// followed by the RGBA pixels; textures get increasing ids; every call is counted.

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/logos.hpp"
#include "util/base64.hpp"

namespace canvas::testing {

inline std::vector<uint8_t> fake_image_bytes(uint32_t w, uint32_t h, std::array<uint8_t, 4> pixel = {255, 255, 255, 255}) {
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &w, 4);
    std::memcpy(out.data() + 4, &h, 4);
    for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

inline std::string fake_logo_text(uint32_t w, uint32_t h, std::array<uint8_t, 4> pixel = {255, 255, 255, 255}) {
    return util::base64::encode(fake_image_bytes(w, h, pixel));
}

struct FakeLogoServices {
    int decodes = 0;
    int asset_reads = 0;
    std::vector<std::string> textures_made;
    std::vector<resources::RgbaImage> texture_pixels;
    std::map<std::string, std::vector<uint8_t>> assets{{"icons/logo-text.png", fake_image_bytes(120, 40)}};
    bool fail_textures = false;

    LogoServices services() {
        LogoServices s;
        s.decode_image = [this](std::span<const uint8_t> bytes) -> util::Result<resources::RgbaImage> {
            ++decodes;
            if (bytes.size() < 8) return util::fail("not an image");
            resources::RgbaImage img;
            std::memcpy(&img.width, bytes.data(), 4);
            std::memcpy(&img.height, bytes.data() + 4, 4);
            img.pixels.assign(bytes.begin() + 8, bytes.end());
            if (img.pixels.size() != static_cast<size_t>(img.width) * img.height * 4) return util::fail("truncated");
            return img;
        };
        s.get_asset = [this](std::string_view path) -> std::optional<std::span<const uint8_t>> {
            ++asset_reads;
            auto it = assets.find(std::string(path));
            if (it == assets.end()) return std::nullopt;
            return std::span<const uint8_t>(it->second);
        };
        s.create_texture = [this](std::string name, const resources::RgbaImage& img)
            -> std::optional<resources::TextureHandle> {
            if (fail_textures) return std::nullopt;
            textures_made.push_back(name);
            texture_pixels.push_back(img);
            return resources::TextureHandle(static_cast<uint32_t>(textures_made.size()), img.width, img.height,
                                            std::move(name), {});
        };
        return s;
    }
};

}  // namespace canvas::testing
