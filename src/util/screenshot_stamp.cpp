/*
 * Builds a new image from a screenshot: the picture is copied, a strip is filled in below it, and
 * the caption is drawn into the strip. The strip must be filled before the text, because glyph
 * edges are blended with whatever the pixels already hold. Text is laid out glyph by glyph with
 * stb_truetype, and Canvas writes the covered pixels straight into the output buffer.
 */
#include "util/screenshot_stamp.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace util {
namespace {

// At four bytes per pixel, a row of this width still has a byte count that fits in 32 bits.
constexpr std::uint64_t kMaxWidth = 1'073'741'823;

struct Canvas {
    // Borrowed, not owned: the buffer must hold width × height × 4 bytes and outlive the canvas.
    std::vector<std::uint8_t>& px;
    std::uint32_t width;
    std::uint32_t height;

    // Blends the text colour over the pixel with coverage `c` (0..1), alpha included.
    void cover(std::int64_t x, std::int64_t y, float c) {
        // Clips here, so glyphs may hang over any edge. The coordinates are signed and 64 bits
        // wide so that positions left of or above the image stay negative.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &px[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
        for (int k = 0; k < 4; ++k) {
            // old × (1 − c) + colour × c, written so that equal old and colour values (the
            // alpha of the opaque strip) come out exactly unchanged.
            const float old = static_cast<float>(p[k]);
            // At coverage 0.5 the strip's red 40 moves toward the text's 255: 40 + 215 × 0.5 =
            // 147.5, stored as 147.
            const float v = old + (static_cast<float>(StampStyle::kText[k]) - old) * c;
            p[k] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
    }
};

void draw_caption(Canvas& canvas, std::uint32_t strip_top, const std::string& text,
                  std::span<const std::uint8_t> font_ttf) {
    if (font_ttf.empty() || font_ttf.size() > static_cast<size_t>(INT_MAX)) return;
    const unsigned char* data = font_ttf.data();
    const int face = stbtt_GetFontOffsetForIndex(data, 0);
    stbtt_fontinfo font;
    if (face < 0 || !stbtt_InitFont(&font, data, face)) return;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    // Guards the division below; `descent` is normally negative, so the difference is the full
    // height of a line.
    if (ascent - descent <= 0) return;
    // Pixels per font unit. With an ascent of 1900 and a descent of -500, the scale is 18 / 2400 =
    // 0.0075 and the baseline lies 14.25 pixels below the top of the text.
    const float scale = StampStyle::kTextPixels / static_cast<float>(ascent - descent);
    const float origin_y = static_cast<float>(ascent) * scale;
    const std::int64_t line_left = StampStyle::kTextLeft;
    const std::int64_t line_top = std::int64_t{strip_top} + StampStyle::kTextTop;

    // Kept as a fraction of a pixel, so rounding errors do not add up along the line.
    float caret = 0;
    int previous = -1;  // last glyph drawn (with an outline)
    std::vector<unsigned char> coverage;
    for (size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode_one(text, pos);
        pos += d.length;
        const char32_t cp = d.code_point;
        const int glyph = stbtt_FindGlyphIndex(&font, static_cast<int>(cp));  // 0 when missing
        const bool outlined = !stbtt_IsGlyphEmpty(&font, glyph);
        // Blank glyphs such as the space move the caret but do not become `previous`, so kerning
        // applies between the visible glyphs on either side of them.
        if (outlined && previous >= 0) {
            caret += static_cast<float>(stbtt_GetGlyphKernAdvance(&font, previous, glyph)) * scale;
        }
        // Taken after kerning and before the advance, which only concerns the next glyph.
        const float origin_x = caret;
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
        caret += static_cast<float>(advance) * scale;
        if (!outlined) continue;
        previous = glyph;

        // The rasteriser places the glyph box with floor(); the whole-pixel part of the origin
        // is added afterwards, the fraction goes in as a sub-pixel shift.
        const float ox = std::floor(origin_x), oy = std::floor(origin_y);
        const float fx = origin_x - ox, fy = origin_y - oy;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&font, glyph, scale, scale, fx, fy, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // The caret has already moved, so skipping a glyph with an empty box keeps the spacing.
        if (w <= 0 || h <= 0) continue;
        coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        stbtt_MakeGlyphBitmapSubpixel(&font, coverage.data(), w, h, w, scale, scale, fx, fy, glyph);
        // The box is relative to the glyph origin on the baseline, so y0 is usually negative.
        const std::int64_t left = line_left + static_cast<std::int64_t>(ox) + x0;
        const std::int64_t top = line_top + static_cast<std::int64_t>(oy) + y0;
        for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                const unsigned char v = coverage[static_cast<size_t>(gy) * static_cast<size_t>(w) + static_cast<size_t>(gx)];
                if (v != 0) canvas.cover(left + gx, top + gy, static_cast<float>(v) / 255.0f);
            }
        }
    }
}

}  // namespace

std::string stamp_caption(std::int32_t offset) { return fmt::format("360° offset: {}px", offset); }

Result<RgbaImage> stamp_screenshot(const RgbaImage& image, std::int32_t offset,
                                   std::span<const std::uint8_t> font_ttf) {
    const std::uint64_t w = image.width, h = image.height;
    const std::uint64_t out_h = h + StampStyle::kStripHeight;
    if (w > kMaxWidth || w * 4 * out_h > UINT32_MAX) return fail("stamp: image of {} x {} is too large", w, h);
    // A longer buffer is accepted and its excess ignored; a shorter one would make the copy below
    // read past the end.
    if (image.rgba.size() < w * h * 4) {
        return fail("stamp: {} bytes for an image of {} x {}", image.rgba.size(), w, h);
    }
    RgbaImage out;
    out.width = image.width;
    out.height = static_cast<std::uint32_t>(out_h);
    // The field keeps the input's value, while the caption shows the `offset` argument; the two
    // may differ.
    out.offset = image.offset;
    out.rgba.assign(static_cast<size_t>(w * out_h * 4), 0);

    // Source-over onto the transparent canvas: a pixel with any alpha keeps its colour and
    // alpha exactly, a fully transparent one stays (0, 0, 0, 0).
    const size_t picture = static_cast<size_t>(w * h);
    for (size_t i = 0; i < picture; ++i) {
        if (image.rgba[i * 4 + 3] != 0) std::memcpy(&out.rgba[i * 4], &image.rgba[i * 4], 4);
    }
    // Rows are contiguous, so the strip starts right after the last picture pixel and runs to the
    // end of the buffer.
    for (size_t i = picture; i < static_cast<size_t>(w * out_h); ++i) {
        std::memcpy(&out.rgba[i * 4], StampStyle::kStrip, 4);
    }
    Canvas canvas{out.rgba, out.width, out.height};
    draw_caption(canvas, image.height, stamp_caption(offset), font_ttf);
    return out;
}

}  // namespace util
