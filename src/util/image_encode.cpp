/*
 * Encodes RGBA pixels in memory as PNG, JPEG, BMP or TGA. PNG goes through libpng and the rest
 * through the stb writers, both after the same size check, and each library passes its output
 * piece by piece to a callback that appends to a byte vector. Failures come back as error results;
 * libpng's own errors first jump back into write_png, which frees its structs and returns false.
 */
#include "util/image_encode.hpp"

#include <png.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

namespace util {
namespace {

// Checks that the buffer holds the picture and that its size suits the encoders' int sizes.
Status check(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, const char* what) {
    if (width == 0 || height == 0) return fail("encode {}: empty image {} x {}", what, width, height);
    // 23,000 x 23,000 needs 2,116,000,000 bytes and passes the limit below; 23,200 x 23,200 needs
    // 2,152,960,000 and fails.
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    // INT_MAX minus room for the headers that the writers add to their int size fields.
    if (bytes > static_cast<std::uint64_t>(INT_MAX) - 4096) return fail("encode {}: image {} x {} is too large", what, width, height);
    // A buffer longer than the picture is accepted, and the surplus is not encoded.
    if (rgba.size() < bytes) return fail("encode {}: {} bytes for an image of {} x {}", what, rgba.size(), width, height);
    return {};
}

constexpr int kJpegQuality = 75;

// The colour channels of `pixels` RGBA pixels, three bytes each.
std::vector<std::uint8_t> drop_alpha(std::span<const std::uint8_t> rgba, size_t pixels) {
    // Colours are copied as they are, with no blending, so a transparent pixel shows its stored
    // colour in the result.
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return rgb;
}

// The write callback for stb, which may call it many times for one image, so it adds to the end.
// `context` is the vector given to the writer.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Carries the output vector through libpng's untyped io pointer.
struct PngSink {
    std::vector<std::uint8_t>* out;
};

void png_append(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + size);
}

// Has nothing to flush, but is passed because libpng replaces a null flush function with its
// default, which expects a FILE.
void png_flush(png_structp) {}

// libpng requires that an error handler does not return. This one drops the message and jumps to
// the setjmp in write_png.
void png_error_to_longjmp(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_ignored(png_structp, png_const_charp) {}

// Checks the picture, then runs `write(out, width, height)`, one of the stb writers, which
// returns 0 on failure.
template <class Write>
Result<std::vector<std::uint8_t>> encode_with_stb(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height, const char* what, Write write) {
    // Has to come before the casts below: it bounds the byte count under INT_MAX, so width and
    // height both fit an int.
    QRV_TRY(check(rgba, width, height, what));
    std::vector<std::uint8_t> out;
    if (write(out, static_cast<int>(width), static_cast<int>(height)) == 0) return fail("encode {}: writer failed", what);
    return out;
}

// The libpng calls, with only plain locals between setjmp and the calls that may jump back.
bool write_png(std::vector<std::uint8_t>& out, const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_to_longjmp, png_warning_ignored);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngSink sink{&out};
    // setjmp gives 0 on the direct pass; an error in a later libpng call lands here again with 1.
    // `png` and `info` are not changed in between, so they still hold valid values for the
    // clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_append, png_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 1 favours speed over file size.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const size_t stride = size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgba + y * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
    QRV_TRY(check(rgba, width, height, "png"));
    std::vector<std::uint8_t> out;
    // Only a starting guess of a quarter of the raw size; the vector grows if the file needs more.
    out.reserve(rgba.size() / 4);
    if (!write_png(out, rgba.data(), width, height)) return fail("encode png: libpng failed");
    return out;
}

Result<std::vector<std::uint8_t>> encode_image(ImageFormat format, std::span<const std::uint8_t> rgba,
                                               std::uint32_t width, std::uint32_t height) {
    switch (format) {
        case ImageFormat::Png: return encode_png(rgba, width, height);
        case ImageFormat::Jpeg:
            return encode_with_stb(rgba, width, height, "jpeg", [&](std::vector<std::uint8_t>& out, int w, int h) {
                // Done inside the writer, after the size check has passed, so that drop_alpha does
                // not read past the buffer.
                const std::vector<std::uint8_t> rgb = drop_alpha(rgba, size_t{width} * height);
                return stbi_write_jpg_to_func(append, &out, w, h, 3, rgb.data(), kJpegQuality);
            });
        case ImageFormat::Bmp:
            return encode_with_stb(rgba, width, height, "bmp", [&](std::vector<std::uint8_t>& out, int w, int h) {
                // Four components keep the alpha channel, unlike the JPEG branch.
                return stbi_write_bmp_to_func(append, &out, w, h, 4, rgba.data());
            });
        case ImageFormat::Tga:
            return encode_with_stb(rgba, width, height, "tga", [&](std::vector<std::uint8_t>& out, int w, int h) {
                return stbi_write_tga_to_func(append, &out, w, h, 4, rgba.data());
            });
    }
    return fail("encode: unknown format");
}

// Expects the extension without its dot: "PNG" gives Png, ".png" gives nothing.
std::optional<ImageFormat> image_format_for_extension(std::string_view extension) {
    std::string e(extension);
    // The unsigned char parameter matters, as tolower is undefined for negative values other than
    // EOF.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (e == "png") return ImageFormat::Png;
    if (e == "jpg" || e == "jpeg") return ImageFormat::Jpeg;
    if (e == "bmp") return ImageFormat::Bmp;
    if (e == "tga") return ImageFormat::Tga;
    return std::nullopt;
}

}  // namespace util
