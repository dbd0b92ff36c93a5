/*
 * Turns an icon name into a texture the GUI can draw. The cached lookup loads the pixels on a
 * miss, offers them to the atlas, falls back to the uploader, and stores the result only when both
 * loading and placing succeeded.
 */
#include "resources/icon_texture.hpp"

#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "resources/embedded.hpp"
#include "resources/icon_atlas.hpp"

namespace resources {

std::uint32_t icon_pixel_size(double pixels_per_point) {
    // Rounds up, so a fractional scale never gives a smaller square: 1.25 gives 75, and 1.01 gives
    // 60.6 and so 61.
    const double n = std::ceil(pixels_per_point * 30.0 * 2.0);
    // Converting not-a-number or an out-of-range double to an integer is undefined, so both are
    // handled before the cast; infinity ends in the upper limit.
    if (std::isnan(n) || n <= 0.0) {
        return 0;
    }
    if (n >= 4294967295.0) {
        return 4294967295u;
    }
    return static_cast<std::uint32_t>(n);
}

util::Result<RgbaImage> icon_image(std::string_view name, double pixels_per_point) {
    const std::string path = "icons/" + std::string(name);
    const auto file = get_asset(path);
    if (!file) {
        return util::fail("icon {}: not embedded", name);
    }
    if (name.ends_with(".svg")) {
        return util::context(rasterize_svg(file->contents, icon_pixel_size(pixels_per_point)),
                             "icon " + std::string(name));
    }
    return util::context(decode_image(file->contents, kEmbeddedPngRules), "icon " + std::string(name));
}

std::optional<IconTexture> make_icon_texture(std::string_view name, const RgbaImage& image,
                                             const TextureUploader& upload, IconAtlas* atlas) {
    if (atlas != nullptr) {
        if (auto placed = atlas->place(name, image)) return placed;
    }
    auto texture = upload("toolbar_" + std::string(name), image);
    if (!texture || !*texture) {
        return std::nullopt;
    }
    return IconTexture{std::move(*texture)};
}

const IconTexture* icon_texture(IconTextureCache& cache, std::string_view name, double pixels_per_point,
                                const TextureUploader& upload, IconAtlas* atlas) {
    // The key is the name alone: a later call with another pixels_per_point still gets the texture
    // made first.
    if (const auto it = cache.find(name); it != cache.end()) {
        return &it->second;
    }
    const auto image = icon_image(name, pixels_per_point);
    if (!image) {
        return nullptr;
    }
    auto texture = make_icon_texture(name, *image, upload, atlas);
    if (!texture) {
        return nullptr;
    }
    // Map nodes do not move when others are added, so pointers handed out earlier stay valid.
    return &cache.emplace(std::string(name), std::move(*texture)).first->second;
}

const IconTexture* icon_texture(ImGuiContext& ctx, IconTextureCache& cache, std::string_view name) {
    // No atlas is passed on, so an icon first requested here gets a texture of its own.
    const double ppp = ctx.IO.DisplayFramebufferScale.x;
    return icon_texture(cache, name, ppp, upload_texture);
}

}  // namespace resources
