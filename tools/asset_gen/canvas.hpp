#pragma once
// Small cairo helpers shared by the drawing steps of the asset generator.

#include <memory>
#include <stdexcept>
#include <string>

#include <cairo.h>

namespace asset_gen {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// A transparent ARGB32 image surface of w × h pixels.
Surface make_surface(int w, int h);
Context make_context(const Surface& s);

// Writes the surface as PNG (cairo stores straight alpha in the file).
void write_png(const Surface& s, const std::string& path);
// The PNG bytes of the surface.
std::string png_bytes(const Surface& s);

// Renders an SVG file fitted and centred into a transparent w × h surface.
Surface render_svg(const std::string& svg_path, int w, int h);

// Colours as 0xRRGGBB.
void set_rgb(cairo_t* cr, unsigned rgb, double alpha = 1.0);

// Writes `bytes` to `path` through "path.tmp" and a rename, so a broken run leaves no half file.
void write_file(const std::string& path, const std::string& bytes);

}  // namespace asset_gen
