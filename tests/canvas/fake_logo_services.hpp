#pragma once
// LogoServices for tests: "images" are 8 bytes of width and height (u32, little endian)
// followed by the RGBA pixels; textures get increasing ids; every call is counted. Decodes may
// run on the company logo's worker while the painting thread decodes the application logo, so
// each decode is recorded under a lock, with its bytes and the thread it ran on.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canvas/logos.hpp"
#include "util/background_job.hpp"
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

// One call of the decoder: the bytes it was handed and the registered name of its thread.
struct DecodeCall {
    std::vector<uint8_t> bytes;
    std::string thread;
};

struct FakeLogoServices {
    int asset_reads = 0;
    std::vector<std::string> textures_made;
    std::vector<resources::RgbaImage> texture_pixels;
    std::map<std::string, std::vector<uint8_t>> assets{{"icons/logo-text.png", fake_image_bytes(120, 40)}};
    bool fail_textures = false;

    LogoServices services() {
        LogoServices s;
        // Held by the decoder itself, so a worker still decoding when the test ends writes
        // into memory that is still there.
        s.decode_image = [log = decode_log_](std::span<const uint8_t> bytes) -> util::Result<resources::RgbaImage> {
            {
                const std::lock_guard lock(log->mutex);
                log->calls.push_back({{bytes.begin(), bytes.end()}, util::current_thread_name()});
            }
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

    [[nodiscard]] std::vector<DecodeCall> decode_calls() const {
        const std::lock_guard lock(decode_log_->mutex);
        return decode_log_->calls;
    }
    [[nodiscard]] size_t decodes() const { return decode_calls().size(); }

private:
    struct DecodeLog {
        std::mutex mutex;
        std::vector<DecodeCall> calls;
    };
    std::shared_ptr<DecodeLog> decode_log_ = std::make_shared<DecodeLog>();
};

}  // namespace canvas::testing
