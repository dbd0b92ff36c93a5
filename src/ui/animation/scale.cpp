/*
 * Resizes RGBA pixels by blending two neighbours at a time, first along the rows into middle_ and
 * then between rows of middle_ into the destination. The tables from axis_table tell both passes
 * which neighbours to read and how to weigh them, so the pixel loops need only integers. The
 * source alpha is not read.
 */
#include "ui/animation/scale.hpp"

#include <algorithm>
#include <cmath>

namespace ui::native_anim {

AxisTable axis_table(uint32_t s, uint32_t t) {
    AxisTable a;
    a.i0.resize(t);
    a.i1.resize(t);
    a.w.resize(t);
    // With a source length of 0, s - 1 would wrap round; the tables stay all zero and scale
    // returns before reading them.
    if (s == 0) return a;
    for (uint32_t j = 0; j < t; ++j) {
        // Pixel centres are matched: with s = 2 and t = 4, j = 1 gives x = 0.25, so i0 = 0, i1 = 1
        // and w = 64; j = 3 gives x = 1.25, where i1 is held at the last pixel, 1.
        double x = (j + 0.5) * s / t - 0.5;
        if (x < 0) x = 0;
        const uint32_t i0 = std::min(static_cast<uint32_t>(x), s - 1);
        const long w = std::lround((x - i0) * 256.0);
        a.i0[j] = i0;
        a.w[j] = static_cast<uint32_t>(std::clamp(w, 0L, 256L));
        a.i1[j] = std::min(i0 + 1, s - 1);
    }
    return a;
}

void BilinearScaler::scale(const uint8_t* src, uint32_t iw, uint32_t ih, uint8_t* dst, uint32_t bw, uint32_t bh) {
    if (iw != iw_ || ih != ih_ || bw != bw_ || bh != bh_) {
        x_ = axis_table(iw, bw);
        y_ = axis_table(ih, bh);
        iw_ = iw, ih_ = ih, bw_ = bw, bh_ = bh;
        middle_.assign(static_cast<size_t>(bw) * ih, 0);
    }
    if (iw == 0 || ih == 0) return;
    // Horizontal pass into the intermediate image, channels packed in one word.
    for (uint32_t y = 0; y < ih; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * iw * 4;
        uint32_t* out = middle_.data() + static_cast<size_t>(y) * bw;
        for (uint32_t j = 0; j < bw; ++j) {
            const uint8_t* p0 = row + x_.i0[j] * 4;
            const uint8_t* p1 = row + x_.i1[j] * 4;
            const uint32_t w = x_.w[j];
            uint32_t v = 0;
            // The two weights add up to 256, so a channel is at most 255 after the shift and
            // cannot spill into the next channel's byte.
            for (int c = 0; c < 3; ++c) v |= ((p0[c] * (256 - w) + p1[c] * w) >> 8) << (8 * c);
            out[j] = v;
        }
    }
    for (uint32_t i = 0; i < bh; ++i) {
        const uint32_t* r0 = middle_.data() + static_cast<size_t>(y_.i0[i]) * bw;
        const uint32_t* r1 = middle_.data() + static_cast<size_t>(y_.i1[i]) * bw;
        const uint32_t w = y_.w[i];
        uint8_t* out = dst + static_cast<size_t>(i) * bw * 4;
        for (uint32_t j = 0; j < bw; ++j) {
            for (int c = 0; c < 3; ++c) {
                const uint32_t a = (r0[j] >> (8 * c)) & 0xff, b = (r1[j] >> (8 * c)) & 0xff;
                out[j * 4 + static_cast<uint32_t>(c)] = static_cast<uint8_t>((a * (256 - w) + b * w) >> 8);
            }
            out[j * 4 + 3] = 255;
        }
    }
}

void copy_opaque(const uint8_t* src, uint8_t* dst, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        dst[i * 4] = src[i * 4];
        dst[i * 4 + 1] = src[i * 4 + 1];
        dst[i * 4 + 2] = src[i * 4 + 2];
        dst[i * 4 + 3] = 255;
    }
}

}  // namespace ui::native_anim
