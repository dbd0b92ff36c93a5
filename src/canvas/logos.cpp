/*
 * Paints the company logo, the application logo and the user-name stamp, in that order, and
 * reports the rectangles they took. A logo's bytes are decoded, dimmed, converted to straight
 * alpha and made into a texture, and the texture or the failure is kept in a cache owned by the
 * caller. paint_logos refreshes both caches on the way, so a company logo being decoded on a
 * worker is picked up by a later call. Textures are created on the calling thread, never in the
 * worker's job.
 */
#include "canvas/logos.hpp"

#include <algorithm>
#include <cmath>

#include "canvas/colors.hpp"
#include "canvas/labels.hpp"
#include "resources/embedded.hpp"
#include "util/base64.hpp"

namespace canvas {

LogoServices logo_services() {
    LogoServices s;
    s.decode_image = [](std::span<const uint8_t> bytes) {
        return resources::decode_image(bytes, resources::kUserPictureRules);
    };
    s.get_asset = [](std::string_view path) -> std::optional<std::span<const uint8_t>> {
        if (auto file = resources::get_asset(path)) return file->contents;
        return std::nullopt;
    };
    s.create_texture = [](std::string name, const resources::RgbaImage& image) {
        return resources::upload_texture(std::move(name), image);
    };
    s.decode_in_background = true;
    return s;
}

namespace {

constexpr double kCompanyOpacity = 0.5;
constexpr double kAppOpacity = 0.45;
constexpr Rgba8 kWhiteTint{255, 255, 255, 255};
constexpr Rgba8 kStampText{0, 0, 0, 255};
constexpr Rgba8 kStampBox{255, 255, 255, 128};
constexpr Rgba8 kGuide = premultiplied(0, 120, 255, 255);
constexpr float kStampSize = 30.0f;

// Decodes a picture whose pixels fill its size; nothing on any failure.
std::optional<resources::RgbaImage> decode_logo(std::span<const uint8_t> bytes, const LogoServices& services) {
    if (!services.decode_image) return std::nullopt;
    auto image = services.decode_image(bytes);
    // The cast makes the product size_t arithmetic before it can overflow 32 bits. A 2 × 3 image
    // must have exactly 24 bytes, which lets later steps rely on the pixel count.
    if (!image || image->pixels.size() != static_cast<size_t>(image->width) * image->height * 4) return std::nullopt;
    return std::move(*image);
}

// The texture's pixels: decoded, opacity baked in, back to straight alpha.
std::optional<resources::RgbaImage> logo_pixels(std::span<const uint8_t> bytes, const LogoServices& services,
                                                double factor) {
    auto image = decode_logo(bytes, services);
    if (!image) return std::nullopt;
    return straight_pixels(bake_logo_opacity(*image, factor));
}

// Touches no cache and creates no texture, so it can run on the worker as well as inside the
// frame.
std::optional<resources::RgbaImage> company_logo_pixels(const std::string& text, const LogoServices& services) {
    auto bytes = util::base64::decode(text);
    if (!bytes) return std::nullopt;
    return logo_pixels(*bytes, services, kCompanyOpacity);
}

void adopt_company_pixels(std::optional<resources::RgbaImage> pixels, CompanyLogoCache& cache,
                          const LogoServices& services) {
    if (pixels && services.create_texture) cache.texture = services.create_texture("company_logo", *pixels);
    // Missing pixels, a missing service and a failed upload all end here as one failure. Both
    // callers pass a cache without a texture, so getting past this check also means that pixels
    // holds an image.
    if (!cache.texture) {
        cache.failed = true;
        return;
    }
    cache.width = pixels->width;
    cache.height = pixels->height;
}

// Called for every paint with a company logo, this moves the cache through three states: decoding,
// texture ready, or failed. Each state belongs to the text in cache.source, and a different text
// starts over.
void refresh_company_cache(const std::string& text, CompanyLogoCache& cache, const LogoServices& services) {
    if (cache.decoding.is_running()) {
        auto done = cache.decoding.poll();
        if (!done) {
            // When the text has changed meanwhile, neither an unfinished nor a finished decode is
            // adopted; control falls through to the restart below.
            if (cache.source == text) return;  // still decoding this text
        } else if (cache.source == text) {
            adopt_company_pixels(*done ? std::optional(std::move(**done)) : std::nullopt, cache, services);
            return;
        }
    }
    if (cache.source == text && (cache.texture || cache.failed)) return;
    // The reset also drops the old texture and the failed flag, so the previous logo is not shown
    // under the new text.
    cache = CompanyLogoCache{};
    cache.source = text;
    if (!services.decode_in_background) {
        adopt_company_pixels(company_logo_pixels(text, services), cache, services);
        return;
    }
    // The job captures copies of the text and the services, because the references passed in may
    // be gone before the worker is done.
    cache.decoding = util::BackgroundJob<util::Result<resources::RgbaImage>>::start(
        "company-logo-decode", [text, services]() -> util::Result<resources::RgbaImage> {
            auto pixels = company_logo_pixels(text, services);
            if (!pixels) return util::fail("company logo does not decode");
            return std::move(*pixels);
        });
}

void refresh_app_cache(AppLogoCache& cache, const LogoServices& services) {
    if (cache.texture || cache.failed) return;
    std::optional<resources::RgbaImage> image;
    // Without either service the image stays empty and the cache is marked failed below, like a
    // picture that does not decode.
    if (services.get_asset && services.decode_image) {
        if (const auto bytes = services.get_asset("icons/logo-text.png")) image = logo_pixels(*bytes, services, kAppOpacity);
    }
    if (image && services.create_texture) cache.texture = services.create_texture("app_logo", *image);
    if (!cache.texture) {
        cache.failed = true;
        return;
    }
    cache.width = static_cast<float>(image->width);
    cache.height = static_cast<float>(image->height);
}

// Edges that merely touch count as overlapping: 10 to 20 and 20 to 30 overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y;
}

}  // namespace

resources::RgbaImage bake_logo_opacity(const resources::RgbaImage& straight, double factor) {
    resources::RgbaImage out{straight.width, straight.height, straight.pixels};
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        if (out.pixels[i + 3] == 0) {
            std::fill_n(out.pixels.begin() + static_cast<std::ptrdiff_t>(i), 4, uint8_t{0});
            continue;
        }
        // Alpha is scaled along with the colours. With factor 0.5, (200, 100, 50, 255) becomes
        // (100, 50, 25, 127), the 127.5 being cut off rather than rounded.
        for (size_t c = 0; c < 4; ++c) {
            const double v = std::clamp(out.pixels[i + c] * factor, 0.0, 255.0);
            out.pixels[i + c] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

resources::RgbaImage straight_pixels(const resources::RgbaImage& premultiplied_image) {
    resources::RgbaImage out{premultiplied_image.width, premultiplied_image.height, premultiplied_image.pixels};
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        const Rgba8 c = premultiplied(out.pixels[i], out.pixels[i + 1], out.pixels[i + 2], out.pixels[i + 3]);
        out.pixels[i] = c.r;
        out.pixels[i + 1] = c.g;
        out.pixels[i + 2] = c.b;
        out.pixels[i + 3] = c.a;
    }
    return out;
}

Vec2 company_logo_size(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height) {
    if (width == 0 || height == 0) return {0.0f, 0.0f};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float scale = static_cast<float>(max_width) / w;
    if (std::isnan(scale)) scale = static_cast<float>(max_height) / h;
    // The tighter side decides: a 400 × 100 image in a 200 × 100 box has scales 0.5 and 1, and is
    // painted at 200 × 50. For a 100 × 50 image in a 400 × 400 box both scales exceed 1, and the
    // cap below keeps its own size.
    scale = std::min(scale, static_cast<float>(max_height) / h);
    scale = std::min(scale, 1.0f);
    return {w * scale, h * scale};
}

Vec2 company_logo_position(Vec2 wanted, Vec2 size, const Rect& r, const std::optional<Rect>& app) {
    // The minimum is applied last, so a logo larger than R lines up with its left or top edge. For
    // R from 0 to 100 and a width of 30, a wanted x of 90 becomes 70.
    Vec2 p{std::max(r.min.x, std::min(r.max.x - size.x, wanted.x)), std::max(r.min.y, std::min(r.max.y - size.y, wanted.y))};
    if (app && overlaps({p, p + size}, *app)) p.x = app->max.x;
    return p;
}

LogoRects paint_logos(PaintContext& ctx, const Rect& r, const settings::Settings& s, CompanyLogoCache& company,
                      AppLogoCache& app, const LogoServices& services, bool dragging_logo) {
    LogoRects out;
    std::optional<Rect> app_rect;
    // Set only once an earlier call has loaded the application logo, because refresh_app_cache
    // runs after the company logo has been placed.
    if (app.texture) app_rect = Rect::from_min_size(r.min + Vec2{10.0f, 10.0f}, {app.width, app.height});

    // An unset or empty setting leaves the cache alone, so the same text set again later finds its
    // texture still there.
    if (s.logo_base64 && !s.logo_base64->empty()) {
        refresh_company_cache(*s.logo_base64, company, services);
        if (company.texture) {
            const Vec2 size = company_logo_size(company.width, company.height, s.logo_max_width, s.logo_max_height);
            const Vec2 wanted{static_cast<float>(s.logo_position_x), static_cast<float>(s.logo_position_y)};
            const Vec2 p = company_logo_position(wanted, size, r, app_rect);
            out.company_logo = Rect{p, p + size};
            ctx.painter.image(*company.texture, *out.company_logo, kWhiteTint);
        }
    }

    refresh_app_cache(app, services);
    if (app.texture) {
        out.app_logo = Rect::from_min_size(r.min + Vec2{10.0f, 10.0f}, {app.width, app.height});
        ctx.painter.image(*app.texture, *out.app_logo, kWhiteTint);
    }

    if (!s.user_name.empty()) {
        const TextLayout text = layout_label(s.user_name, kStampSize, kStampText, ctx.metrics);
        const Vec2 size{text.width, text.height};
        // The text ends 20 from the right and 15 from the bottom of R, and the box adds 10 and 5
        // around it. With R ending at (1000, 800) and a 100 × 30 text, the text starts at (880,
        // 755) and the box spans (870, 750) to (990, 790).
        const Vec2 t = r.max - size - Vec2{20.0f, 15.0f};
        const Rect box{t - Vec2{10.0f, 5.0f}, t + size + Vec2{10.0f, 5.0f}};
        ctx.painter.rect_filled(box, 0.0f, kStampBox);
        paint_text_layout(ctx.painter, text, t);
        out.user_name = box;
    }

    // Guides need the rectangles found above and are drawn last, over the marks. One shows when
    // the left edges of the two logos are less than one unit apart, the other when the company
    // logo's bottom is that close to the bottom of the stamp's box.
    if (dragging_logo && out.company_logo) {
        if (out.app_logo && std::fabs(out.company_logo->min.x - out.app_logo->min.x) < 1.0f) {
            const float x = out.app_logo->min.x;
            ctx.painter.line({x, r.min.y}, {x, r.max.y}, 1.0f, kGuide);
        }
        if (out.user_name && std::fabs(out.company_logo->max.y - out.user_name->max.y) < 1.0f) {
            const float y = out.user_name->max.y;
            ctx.painter.line({r.min.x, y}, {r.max.x, y}, 1.0f, kGuide);
        }
    }
    return out;
}

}  // namespace canvas
