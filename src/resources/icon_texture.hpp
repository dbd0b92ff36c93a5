#pragma once
// Toolbar and dialog icons as GUI textures: an embedded icon ("icons/" + name) is rasterised
// (SVG) or decoded (other formats) on its first successful request and cached by name.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "resources/image.hpp"
#include "resources/texture.hpp"

struct ImGuiContext;

namespace resources {

// Icon name (the path below "icons/") to its texture. Owned by the caller; entries stay.
using IconTextureCache = std::map<std::string, TextureHandle, std::less<>>;

// Makes a texture from pixels; the GUI passes upload_texture, tests a fake.
using TextureUploader = std::function<std::optional<TextureHandle>(std::string name, const RgbaImage& image)>;

// Side of the square an SVG icon is rasterised into: ceil(pixels_per_point × 60) (twice a
// 30-point icon), saturated to 0 .. 4294967295 with not-a-number giving 0.
[[nodiscard]] std::uint32_t icon_pixel_size(double pixels_per_point);

// The pixels of icon `name` at `pixels_per_point`: SVG (the name's last four bytes are ".svg")
// rasterised to fit icon_pixel_size, anything else decoded at its own size.
[[nodiscard]] util::Result<RgbaImage> icon_image(std::string_view name, double pixels_per_point);

// The cached texture of `name`, made through `upload` on first use ("toolbar_" + name).
// Nothing, and no cache entry, when the icon is missing or does not decode or rasterise, so the
// next call tries again. The pointer stays valid while the entry is in the cache.
[[nodiscard]] const TextureHandle* icon_texture(IconTextureCache& cache, std::string_view name,
                                                double pixels_per_point, const TextureUploader& upload);

// The same for the UI thread: pixels per point from the context's display framebuffer scale and
// upload through OpenGL.
[[nodiscard]] const TextureHandle* icon_texture(ImGuiContext& ctx, IconTextureCache& cache, std::string_view name);

}  // namespace resources
