// Picture decoding for outside and embedded bytes. The format is recognised from the first bytes
// and must be one the caller accepts; the declared size is read from the header and checked
// against the caller's limits before any pixel is decoded. PNG and JPEG are decoded by libpng and
// libjpeg straight into the result's buffer; BMP and GIF by a copy of stb_image built with those
// two formats only (image_stb.cpp).

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>

#include "resources/image.hpp"
#include "resources/image_stb.hpp"

namespace resources {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

std::string_view format_name(ImageFormat f) {
    switch (f) {
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Bmp: return "BMP";
        case ImageFormat::Gif: return "GIF";
    }
    return "?";
}

util::Status check_size(std::uint64_t w, std::uint64_t h, const DecodeRules& rules) {
    if (w == 0 || h == 0 || w > rules.max_side || h > rules.max_side || w * h > rules.max_pixels) {
        return util::fail("decode image: size {} x {} outside the limits ({} per side, {} pixels)", w, h,
                          rules.max_side, rules.max_pixels);
    }
    return {};
}

util::Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const DecodeRules& rules) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return util::fail("decode image: PNG: {}", png.message);
    }
    if (auto st = check_size(png.width, png.height, rules); !st) {
        png_image_free(&png);
        return std::unexpected(st.error());
    }
    png.format = PNG_FORMAT_RGBA;  // 8-bit sRGB, straight alpha
    RgbaImage img;
    img.width = png.width;
    img.height = png.height;
    img.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr) == 0) {
        std::string why = png.message;
        png_image_free(&png);
        return util::fail("decode image: PNG: {}", why);
    }
    return img;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// decode_jpeg_into with the message kept.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegErrors*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// A progressive file may repeat scans without end; each costs a pass over the whole image.
constexpr int kMaxJpegScans = 500;

void jpeg_scan_limit(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxJpegScans) {
        std::snprintf(reinterpret_cast<JpegErrors*>(c->err)->message, JMSG_LENGTH_MAX, "more than %d scans",
                      kMaxJpegScans);
        std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 2);
    }
}

// Decodes into `out` (owned by the caller, so nothing that changes after setjmp lives in this
// frame); an empty text on success, else the reason.
std::string decode_jpeg_into(std::span<const std::uint8_t> bytes, const DecodeRules& rules, RgbaImage* out) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    errors.mgr.output_message = jpeg_quiet;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return errors.message[0] != '\0' ? std::string(errors.message) : std::string("undecodable");
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpeg_scan_limit;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (auto st = check_size(cinfo.image_width, cinfo.image_height, rules); !st) {
        jpeg_destroy_decompress(&cinfo);
        return st.error();
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out->width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {};
}

util::Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeRules& rules) {
    RgbaImage img;
    if (std::string why = decode_jpeg_into(bytes, rules, &img); !why.empty()) {
        return util::fail("decode image: JPEG: {}", why);
    }
    return img;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts_with(bytes, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageFormat::Gif;
    if (starts_with(bytes, "BM")) return ImageFormat::Bmp;
    return std::nullopt;
}

util::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, const DecodeRules& rules) {
    const auto format = sniff_image_format(bytes);
    if (!format) return util::fail("decode image: not a picture format this program reads");
    if (!rules.accepts(*format)) return util::fail("decode image: {} is not accepted here", format_name(*format));
    switch (*format) {
        case ImageFormat::Png: return decode_png(bytes, rules);
        case ImageFormat::Jpeg: return decode_jpeg(bytes, rules);
        case ImageFormat::Bmp:
        case ImageFormat::Gif: {
            auto size = detail::stb_bmp_gif_size(bytes);
            if (!size) return util::fail("decode image: {}: {}", format_name(*format), size.error());
            QRV_TRY(check_size(size->first, size->second, rules));
            return detail::stb_bmp_gif_decode(bytes);
        }
    }
    return util::fail("decode image: unknown format");
}

}  // namespace resources
