/*
 * Renders numbered round badges and composites them into an animation frame, one near the lower
 * left corner of each cylinder's cell. draw_badges derives the badge size from the frame's scale,
 * renders the set again only when the size key or the count differs from the cache, then blends
 * each bitmap into the frame. A bitmap is built from disc, ring and digits in that order, each
 * laid over the one before. The cache is changed without a lock, so its caller must not share it
 * between threads at the same time.
 */
#include "ui/animation/badges.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ui::native_anim {

namespace {

// Source-over of one straight-alpha colour onto a bitmap pixel, in floating point.
void blend(uint8_t* px, double r, double g, double b, double a) {
    // Besides saving work, this keeps out_a above zero for the division below.
    if (a <= 0) return;
    const double da = px[3] / 255.0;
    const double out_a = a + da * (1 - a);
    auto mix = [&](double s, uint8_t d) {
        // Dividing by out_a keeps the colour straight: white at 0.5 over an empty pixel stays 255
        // with alpha 128, so soft edges do not darken.
        const double v = (s * a + d * da * (1 - a)) / out_a;
        return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    px[0] = mix(r, px[0]);
    px[1] = mix(g, px[1]);
    px[2] = mix(b, px[2]);
    px[3] = static_cast<uint8_t>(std::clamp(std::lround(out_a * 255.0), 0L, 255L));
}

void draw_number(BadgeBitmap& bmp, uint32_t number, double s, double c, std::span<const uint8_t> font) {
    // stb_truetype trusts its input: only the embedded font file ever reaches it.
    if (font.size() < 12) return;
    stbtt_fontinfo info;
    const int offset = stbtt_GetFontOffsetForIndex(font.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, font.data(), offset)) return;
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(1.3 * s));
    const std::string text = std::to_string(number);
    // Glyph boxes along the pen; then the whole text is moved so their union is centred.
    struct Placed {
        int cp, pen, x0, y0, x1, y1;
    };
    std::vector<Placed> glyphs;
    int pen = 0;
    // Starts inverted so that the first glyph sets all four edges; without a glyph that has an
    // area, the test below returns.
    int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -(1 << 30), by1 = -(1 << 30);
    for (const char ch : text) {
        int x0, y0, x1, y1, advance, lsb;
        stbtt_GetCodepointBitmapBox(&info, ch, scale, scale, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&info, ch, &advance, &lsb);
        glyphs.push_back({ch, pen, x0, y0, x1, y1});
        bx0 = std::min(bx0, pen + x0), by0 = std::min(by0, y0);
        bx1 = std::max(bx1, pen + x1), by1 = std::max(by1, y1);
        pen += static_cast<int>(std::lround(advance * scale));
    }
    if (bx1 <= bx0 || by1 <= by0) return;
    // Glyph boxes are relative to the pen and the baseline, with y negative above it. A box from
    // -10 to 0 with c at 16 gives dy 21, so the digits cover 11 to 21, centred on 16.
    const double dx = c - (bx0 + bx1) / 2.0, dy = c - (by0 + by1) / 2.0;
    for (const Placed& g : glyphs) {
        const int w = g.x1 - g.x0, h = g.y1 - g.y0;
        if (w <= 0 || h <= 0) continue;
        std::vector<uint8_t> cov(static_cast<size_t>(w) * h);
        stbtt_MakeCodepointBitmap(&info, cov.data(), w, h, w, scale, scale, g.cp);
        const int ox = static_cast<int>(std::lround(g.pen + g.x0 + dx));
        const int oy = static_cast<int>(std::lround(g.y0 + dy));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int px = ox + x, py = oy + y;
                // Digits that reach past the bitmap are cut off here rather than written outside
                // the buffer.
                if (px < 0 || py < 0 || px >= bmp.side || py >= bmp.side) continue;
                blend(&bmp.rgba[(static_cast<size_t>(py) * bmp.side + px) * 4], 255, 255, 255,
                      cov[static_cast<size_t>(y) * w + x] / 255.0);
            }
        }
    }
}

}  // namespace

BadgeBitmap render_anim_text(uint32_t number, double s, double ring_width, int32_t side, std::span<const uint8_t> font) {
    BadgeBitmap bmp;
    // A negative side becomes 0 and yields an empty bitmap, for which the loops do not run.
    bmp.side = std::max(side, 0);
    bmp.rgba.assign(static_cast<size_t>(bmp.side) * bmp.side * 4, 0);
    const double c = bmp.side / 2.0;
    for (int32_t y = 0; y < bmp.side; ++y) {
        for (int32_t x = 0; x < bmp.side; ++x) {
            // Distance from the pixel's centre, hence the 0.5, to the centre of the bitmap.
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            uint8_t* px = &bmp.rgba[(static_cast<size_t>(y) * bmp.side + x) * 4];
            // Coverage falls from 1 to 0 across one pixel at the rim: with s at 10 it is 1 at
            // distance 9.5, 0.5 at 10 and 0 at 10.5.
            const double disc = std::clamp(s + 0.5 - d, 0.0, 1.0);
            blend(px, 20, 20, 20, std::floor(disc * 235) / 255.0);
            // The ring straddles the disc's rim. A width of 1.5 gives full coverage within 0.25 of
            // the radius and none from 1.25 on.
            const double ring = std::clamp(ring_width / 2 + 0.5 - std::abs(d - s), 0.0, 1.0);
            blend(px, 255, 255, 255, std::floor(ring * 230) / 255.0);
        }
    }
    draw_number(bmp, number, s, c, font);
    return bmp;
}

void draw_badges(uint8_t* pixels, int32_t bw, int32_t bh, uint32_t iw, uint32_t cylinders, BadgeCache& cache,
                 std::span<const uint8_t> font) {
    // A count of 0 is drawn as one cell, which also keeps the divisions by n valid.
    const uint32_t n = std::max(cylinders, 1u);
    if (iw == 0 || bw <= 0 || bh <= 0) return;
    const double scale = static_cast<double>(bw) / iw;
    // The radius is 12% of a cell's natural width, held between 9 and 16, then scaled with the
    // frame. A 600 wide strip of 6 cells shown at 300 gives 12 times 0.5, so 6.
    const double s = std::clamp(0.12 * (static_cast<double>(iw) / n), 9.0, 16.0) * scale;
    const double ring = 1.5 * scale;
    // Leaves room for the ring's outer half and its soft edge: for radius 6 at scale 0.5 this is
    // 17.5, rounded up to 18.
    const int32_t side = std::max(8, static_cast<int32_t>(std::ceil((s + 1.5 * scale + 2) * 2)));
    const int32_t key = static_cast<int32_t>(std::lround(s * 4));
    // Radii that round to the same quarter pixel share bitmaps. The font is not compared, so a
    // cache must be used with one font only.
    if (!cache.bitmaps || cache.size_key != key || cache.cylinders != n) {
        std::vector<BadgeBitmap> made;
        for (uint32_t i = 1; i <= n; ++i) made.push_back(render_anim_text(i, s, ring, side, font));
        cache = {key, n, std::move(made)};
    }
    for (uint32_t i = 0; i < n; ++i) {
        const BadgeBitmap& b = (*cache.bitmaps)[i];
        // The badge's centre lies 1.5 radii from the cell's left edge and from the frame's bottom.
        // For cell 2 of 6 in a 300 wide frame, radius 6 and side 18, left is 100 + 9 - 9 = 100.
        const long left = std::lround(i * (static_cast<double>(bw) / n) + 1.5 * s - side / 2.0);
        const long top = std::lround(bh - 1.5 * s - side / 2.0);
        for (int32_t y = 0; y < b.side; ++y) {
            const long py = top + y;
            if (py < 0 || py >= bh) continue;
            for (int32_t x = 0; x < b.side; ++x) {
                const long px = left + x;
                if (px < 0 || px >= bw) continue;
                const uint8_t* src = &b.rgba[(static_cast<size_t>(y) * b.side + x) * 4];
                const uint32_t a = src[3];
                if (a == 0) continue;
                uint8_t* dst = pixels + (static_cast<size_t>(py) * bw + px) * 4;
                // This short form of the blend holds because the frame is opaque. The sum never
                // exceeds 255 times 255, so the result fits a byte.
                for (int ch = 0; ch < 3; ++ch) dst[ch] = static_cast<uint8_t>((src[ch] * a + dst[ch] * (255 - a)) / 255);
                dst[3] = 255;
            }
        }
    }
}

}  // namespace ui::native_anim
