/*
 * Wraps cairo objects in owning pointers, draws SVG files through librsvg and puts finished pixels
 * on disk. For output, write_png has png_bytes encode the surface in memory and hands the result
 * to write_file. For input, render_svg draws into a surface from make_surface. Failures in
 * creating a surface, encoding, rendering or writing are thrown as std::runtime_error.
 */
#include "canvas.hpp"

#include <cstdio>
#include <fstream>

#include <librsvg/rsvg.h>

namespace asset_gen {

Surface make_surface(int w, int h) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cairo surface " + std::to_string(w) + "x" + std::to_string(h));
    }
    return s;
}

Context make_context(const Surface& s) { return Context(cairo_create(s.get())); }

namespace {
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo delivers the PNG in chunks; each is appended to the string that png_bytes passes as
    // closure.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string png_bytes(const Surface& s) {
    std::string out;
    cairo_surface_flush(s.get());
    if (cairo_surface_write_to_png_stream(s.get(), append_bytes, &out) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("PNG encoding failed");
    }
    return out;
}

void write_png(const Surface& s, const std::string& path) { write_file(path, png_bytes(s)); }

void write_file(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes out buffered bytes, so a full disk is noticed before the rename replaces
        // a good file.
        if (!f.flush()) {
            throw std::runtime_error("cannot write " + tmp);
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + tmp);
    }
}

Surface render_svg(const std::string& svg_path, int w, int h) {
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(svg_path.c_str(), &err);
    if (handle == nullptr) {
        // Copied first, because g_error_free releases the message.
        std::string msg = err != nullptr ? err->message : "unreadable";
        if (err != nullptr) {
            g_error_free(err);
        }
        throw std::runtime_error(svg_path + ": " + msg);
    }
    Surface s = make_surface(w, h);
    Context cr = make_context(s);
    const RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
    const bool ok = rsvg_handle_render_document(handle, cr.get(), &viewport, &err);
    // Released before the check, so a failed render frees it too.
    g_object_unref(handle);
    if (!ok) {
        std::string msg = err != nullptr ? err->message : "render failed";
        if (err != nullptr) {
            g_error_free(err);
        }
        throw std::runtime_error(svg_path + ": " + msg);
    }
    return s;
}

void set_rgb(cairo_t* cr, unsigned rgb, double alpha) {
    // 0xFF6A3D gives 1.0, 106/255 = 0.416 and 61/255 = 0.239.
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

}  // namespace asset_gen
