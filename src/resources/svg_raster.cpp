/*
 * Draws SVG bytes into straight-alpha RGBA pixels that fit a square of the requested side.
 * rasterize_svg checks the target, lets librsvg parse the bytes, takes the proportions from
 * document_size, renders onto a cairo surface and hands that memory to unpremultiply_argb32,
 * because cairo stores colour already multiplied by alpha. The three deleters tie the C objects to
 * unique_ptr, so the early returns release them too.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "resources/image.hpp"

namespace resources {

namespace {

struct GObjectUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Width and height of the document in user units: the view box when there is one, else the
// intrinsic size; nothing when neither gives a positive area.
bool document_size(RsvgHandle* h, double& w, double& h_out) {
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle vb{};
    // Only the view box is taken from this call. The lengths can be in percent or font units, so
    // the pixel query below is used instead of reading them here.
    rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    if (has_vb && vb.width > 0 && vb.height > 0) {
        w = vb.width;
        h_out = vb.height;
        return true;
    }
    gdouble pw = 0, ph = 0;
    // Requiring both sides above zero matters to the caller, which divides by them.
    if (rsvg_handle_get_intrinsic_size_in_pixels(h, &pw, &ph) && pw > 0 && ph > 0) {
        w = pw;
        h_out = ph;
        return true;
    }
    return false;
}

}  // namespace

// `stride` is the distance between rows in bytes and may exceed width * 4; the output rows are
// packed without gaps.
RgbaImage unpremultiply_argb32(const std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                               std::uint32_t stride) {
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = img.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            // ARGB32 is a native 32-bit word: alpha in the top byte, then red, green, blue.
            const std::uint32_t px = row[x];
            const std::uint32_t a = px >> 24;
            std::uint32_t r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
            if (a != 0 && a != 255) {
                // Divides alpha out, with a / 2 added to round to nearest: a stored red of 64 at
                // alpha 128 gives (16320 + 64) / 128 = 128. The cap covers a channel larger than
                // its alpha, which would not fit a byte. Opaque pixels need no division.
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            } else if (a == 0) {
                // Alpha 0 cannot be divided by, and no colour is left to recover.
                r = g = b = 0;
            }
            out[x * 4 + 0] = static_cast<std::uint8_t>(r);
            out[x * 4 + 1] = static_cast<std::uint8_t>(g);
            out[x * 4 + 2] = static_cast<std::uint8_t>(b);
            out[x * 4 + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return img;
}

// The result keeps the document's proportions and is not padded: 200 x 100 units with `square` 64
// gives a scale of min(0.32, 0.64) and an image of 64 x 32.
util::Result<RgbaImage> rasterize_svg(std::span<const std::uint8_t> svg, std::uint32_t square) {
    if (square == 0) {
        return util::fail("rasterise svg: empty target size");
    }
    // Cairo image surfaces are limited to 32767 pixels on a side.
    if (square > 32767) {
        return util::fail("rasterise svg: target size {} too large", square);
    }
    // GLib expects the error pointer to be null on entry. A successful parse leaves it null, so
    // the render call can use it again.
    GError* err = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_data(svg.data(), svg.size(), &err));
    if (!handle) {
        // The message belongs to `err`, so the failure is built before the error is freed.
        util::Result<RgbaImage> r =
            util::fail("rasterise svg: {}", err != nullptr ? err->message : "not an SVG document");
        if (err != nullptr) {
            g_error_free(err);
        }
        return r;
    }
    double dw = 0, dh = 0;
    if (!document_size(handle.get(), dw, dh)) {
        return util::fail("rasterise svg: the document has no size");
    }
    const double scale = std::min(square / dw, square / dh);
    // The lower bound keeps a very thin document drawable: 1000 x 1 at `square` 64 has a height of
    // 0.064, which rounds to 0 and becomes 1.
    const auto out_w = static_cast<std::uint32_t>(std::clamp(std::lround(dw * scale), 1L, static_cast<long>(square)));
    const auto out_h = static_cast<std::uint32_t>(std::clamp(std::lround(dh * scale), 1L, static_cast<long>(square)));

    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(out_w), static_cast<int>(out_h)));
    // Cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return util::fail("rasterise svg: {}", cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    {
        // The inner block ends the drawing context before the surface's memory is read.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, static_cast<double>(out_w), static_cast<double>(out_h)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &err)) {
            util::Result<RgbaImage> r = util::fail("rasterise svg: {}", err != nullptr ? err->message : "render failed");
            if (err != nullptr) {
                g_error_free(err);
            }
            return r;
        }
    }
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface.get());
    return unpremultiply_argb32(cairo_image_surface_get_data(surface.get()), out_w, out_h,
                                static_cast<std::uint32_t>(cairo_image_surface_get_stride(surface.get())));
}

}  // namespace resources
