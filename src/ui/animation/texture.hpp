#pragma once
// Textures of the animations whose image changes often: replaced in place while the size stays
// the same, made anew otherwise. The animation views take the function, so that tests without
// a GL context pass a fake.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "resources/texture.hpp"

namespace ui {

// Puts `rgba` (width × height, straight alpha) into `texture` named `name`; false when the GPU
// refused it (the texture is then left as it was).
using TextureUpdate = std::function<bool(std::optional<resources::TextureHandle>& texture, const std::string& name,
                                         uint32_t width, uint32_t height, std::span<const uint8_t> rgba)>;

// The OpenGL implementation; UI thread, with the GL context current.
[[nodiscard]] bool gl_update_texture(std::optional<resources::TextureHandle>& texture, const std::string& name,
                                     uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace ui
