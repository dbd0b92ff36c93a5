#pragma once
// Pixel images for the GUI: decoding embedded pictures and rasterising SVG icons. Pure
// functions with no GPU involvement, so they can run and be tested without a window.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace resources {

// 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// The picture formats the program reads, recognised from the first bytes of the content.
enum class ImageFormat : std::uint8_t { Png = 1, Jpeg = 2, Bmp = 4, Gif = 8 };

// What one use of the decoder accepts: the formats, and the declared size (checked against the
// header before any pixel is decoded, so a small file cannot make the program allocate and work
// for a huge picture).
struct DecodeRules {
    std::uint8_t formats = 0;  // ImageFormat bits
    std::uint32_t max_side = 0;
    std::uint64_t max_pixels = 0;

    [[nodiscard]] constexpr bool accepts(ImageFormat f) const { return (formats & static_cast<std::uint8_t>(f)) != 0; }
};

constexpr std::uint8_t operator|(ImageFormat a, ImageFormat b) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr std::uint8_t operator|(std::uint8_t a, ImageFormat b) { return static_cast<std::uint8_t>(a | static_cast<std::uint8_t>(b)); }

// The program's own embedded pictures (icons, splash, logos): PNG of modest size.
inline constexpr DecodeRules kEmbeddedPngRules{static_cast<std::uint8_t>(ImageFormat::Png), 4096, 4096ull * 4096};
// A picture the user chose (the company logo): the formats of its file dialog, up to a large
// photograph.
inline constexpr DecodeRules kUserPictureRules{ImageFormat::Png | ImageFormat::Jpeg | ImageFormat::Bmp | ImageFormat::Gif,
                                               8192, 8192ull * 4096};

// The format of `bytes`, or nothing when it is none of ImageFormat.
[[nodiscard]] std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// Decodes a picture (GIF: its first frame) into RGBA. Fails for a format `rules` does not
// accept, a declared size outside its limits, and damaged content.
[[nodiscard]] util::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                                                   const DecodeRules& rules = kUserPictureRules);

// Rasterises an SVG document so that it fits a square of `square` × `square` pixels with its
// aspect ratio kept; the image has the fitted size (a square document gives square × square).
[[nodiscard]] util::Result<RgbaImage> rasterize_svg(std::span<const std::uint8_t> svg, std::uint32_t square);

// Converts cairo's native-endian premultiplied ARGB32 pixels (B, G, R, A in memory on little
// endian machines) into straight RGBA. `stride` is the source row length in bytes.
[[nodiscard]] RgbaImage unpremultiply_argb32(const std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t stride);

}  // namespace resources
