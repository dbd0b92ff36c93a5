#pragma once
// Toolbar and dialog icons as GUI textures: an embedded icon ("icons/" + name) is rasterised
// (SVG) or decoded (other formats) on its first successful request and cached by name, in the
// shared icon atlas where it has room there (icon_atlas.hpp), else as a texture of its own.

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

class IconAtlas;

// An icon on the GPU: the texture that holds it and the part of the texture it covers (all of
// it for an icon with a texture of its own).
struct IconTexture {
    TextureHandle texture;
    ImVec2 uv0{0.0f, 0.0f};
    ImVec2 uv1{1.0f, 1.0f};
};

// Icon name (the path below "icons/") to its texture. Owned by the caller; entries stay.
using IconTextureCache = std::map<std::string, IconTexture, std::less<>>;

// Makes a texture from pixels; the GUI passes upload_texture, tests a fake.
using TextureUploader = std::function<std::optional<TextureHandle>(std::string name, const RgbaImage& image)>;

// Side of the square an SVG icon is rasterised into: ceil(pixels_per_point × 60) (twice a
// 30-point icon), saturated to 0 .. 4294967295 with not-a-number giving 0.
[[nodiscard]] std::uint32_t icon_pixel_size(double pixels_per_point);

// The pixels of icon `name` at `pixels_per_point`: SVG (the name's last four bytes are ".svg")
// rasterised to fit icon_pixel_size, anything else decoded at its own size.
[[nodiscard]] util::Result<RgbaImage> icon_image(std::string_view name, double pixels_per_point);

// Puts the pixels of icon `name` on the GPU: into `atlas` when it has room for them, else as
// a texture of its own through `upload` ("toolbar_" + name). Nothing when both fail.
[[nodiscard]] std::optional<IconTexture> make_icon_texture(std::string_view name, const RgbaImage& image,
                                                           const TextureUploader& upload, IconAtlas* atlas);

// The cached texture of `name`, made through make_icon_texture on first use. Nothing, and no
// cache entry, when the icon is missing or does not decode or rasterise, so the next call tries
// again. The pointer stays valid while the entry is in the cache.
[[nodiscard]] const IconTexture* icon_texture(IconTextureCache& cache, std::string_view name,
                                              double pixels_per_point, const TextureUploader& upload,
                                              IconAtlas* atlas = nullptr);

// The same for the UI thread: pixels per point from the context's display framebuffer scale and
// upload through OpenGL.
[[nodiscard]] const IconTexture* icon_texture(ImGuiContext& ctx, IconTextureCache& cache, std::string_view name);

}  // namespace resources
