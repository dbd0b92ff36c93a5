#pragma once
// A shared handle to an OpenGL texture that the GUI draws. Copies share the texture; the last
// copy to go deletes it, so it must go on the UI thread while the GL context is current.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <imgui.h>

#include "resources/image.hpp"

namespace resources {

class TextureHandle {
public:
    // Called once with the texture id when the last copy of a handle goes.
    using Release = std::function<void(std::uint32_t gl_id)>;

    TextureHandle() = default;
    // Wraps an existing texture id; `release` may be empty (nothing to free, as in tests).
    TextureHandle(std::uint32_t gl_id, std::uint32_t width, std::uint32_t height, std::string name, Release release);

    [[nodiscard]] explicit operator bool() const { return state_ != nullptr; }
    [[nodiscard]] std::uint32_t gl_id() const;
    [[nodiscard]] ImTextureID imgui_id() const;
    [[nodiscard]] std::uint32_t width() const;
    [[nodiscard]] std::uint32_t height() const;
    [[nodiscard]] const std::string& name() const;
    [[nodiscard]] long use_count() const { return state_.use_count(); }

private:
    struct State;
    std::shared_ptr<const State> state_;
};

// Uploads straight-alpha RGBA pixels as a 2D texture with linear filtering, clamp-to-edge
// wrapping and no mipmaps. Needs the UI thread's current GL context. Nothing on an empty image,
// an image beyond the driver's texture size limit, or a GL error.
[[nodiscard]] std::optional<TextureHandle> upload_texture(std::string name, const RgbaImage& image);

// Uploads one byte of coverage per pixel as a single-channel texture that samples as white
// with that alpha (a red channel swizzled into alpha), with the filtering of upload_texture.
// Nothing on an empty image, a size that does not match, the driver's limit or a GL error.
[[nodiscard]] std::optional<TextureHandle> upload_alpha_texture(std::string name, std::uint32_t width,
                                                                std::uint32_t height,
                                                                std::span<const std::uint8_t> alpha);

// The driver's largest texture side; nothing without a current GL context.
[[nodiscard]] std::optional<std::uint32_t> max_texture_side();

}  // namespace resources
