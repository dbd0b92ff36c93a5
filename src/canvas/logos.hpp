#pragma once
// The three marks of every canvas: the company logo of the settings where the user placed it,
// the application's logo in the top-left corner and the user name stamped in the bottom-right
// corner, plus the alignment guides while the company logo is dragged.
//
// The two logo textures are cached in the App. Opacity is baked into their pixels (company logo
// × 0.5, application logo × 0.45). A logo is decoded once per source: the company logo again
// only when the settings text changes, also after a failed decode. The company logo comes from
// the settings file (outside bytes of any size), so the program decodes it on a worker; the
// canvas paints without it until its texture exists.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/paint_context.hpp"
#include "canvas/painter.hpp"
#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "settings/settings.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace canvas {

// What the logos need from the rest of the program: an image decoder (format from the content,
// straight RGBA out), the embedded files, and texture creation from straight RGBA pixels.
// `logo_services` binds them to the resources module; tests hand in fakes.
struct LogoServices {
    std::function<util::Result<resources::RgbaImage>(std::span<const uint8_t> bytes)> decode_image;
    std::function<std::optional<std::span<const uint8_t>>(std::string_view path)> get_asset;
    std::function<std::optional<resources::TextureHandle>(std::string name, const resources::RgbaImage& straight)>
        create_texture;
    // Decode the company logo on the worker "company-logo-decode" instead of inside the frame.
    bool decode_in_background = false;
};

// The program's services: resources::decode_image, resources::get_asset and
// resources::upload_texture (which needs the UI thread's GL context).
[[nodiscard]] LogoServices logo_services();

struct CompanyLogoCache {
    std::optional<resources::TextureHandle> texture;  // "company_logo"
    // The decode of `source` under way: straight pixels with the opacity baked in.
    util::BackgroundJob<util::Result<resources::RgbaImage>> decoding;
    std::string source;                    // the settings text the cache was made from, whole
    bool failed = false;                   // `source` did not decode; not tried again
    uint32_t width = 0;                    // pixels of the image
    uint32_t height = 0;
};

struct AppLogoCache {
    std::optional<resources::TextureHandle> texture;  // "app_logo"
    bool failed = false;                   // the embedded picture did not load; not tried again
    float width = 0.0f;
    float height = 0.0f;
};

struct LogoRects {
    std::optional<Rect> company_logo;
    std::optional<Rect> user_name;
    std::optional<Rect> app_logo;
};

// Each channel × factor, clamped and truncated, as premultiplied pixels; a pixel with alpha 0
// becomes (0, 0, 0, 0).
[[nodiscard]] resources::RgbaImage bake_logo_opacity(const resources::RgbaImage& straight, double factor);
// Premultiplied pixels to the straight form the renderer blends.
[[nodiscard]] resources::RgbaImage straight_pixels(const resources::RgbaImage& premultiplied);

// The painted size: the image scaled to fit the maximum box, never enlarged; (0, 0) for an
// image without width or height.
[[nodiscard]] Vec2 company_logo_size(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height);
// The painted top-left: the settings position kept inside R, then moved right of the
// application logo `app` when it would overlap it.
[[nodiscard]] Vec2 company_logo_position(Vec2 wanted, Vec2 size, const Rect& paint_rect, const std::optional<Rect>& app);

// Layer 9 of the canvas: paints the logos, the stamp and (while `dragging_logo`) the guides.
LogoRects paint_logos(PaintContext& ctx, const Rect& paint_rect, const settings::Settings& s,
                      CompanyLogoCache& company, AppLogoCache& app, const LogoServices& services, bool dragging_logo);

}  // namespace canvas
