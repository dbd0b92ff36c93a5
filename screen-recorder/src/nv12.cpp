/*
 * Walks the image two rows at a time, writing one luma byte per pixel and one chroma pair per
 * block. Full row pairs go to the AVX2 kernel when the CPU has it, and blocks_portable takes the
 * blocks it leaves. Blocks cut by an odd width or height go through partial_block, which uses the
 * same per-pixel helpers as the portable kernel.
 */
#include "screen-recorder/src/nv12.hpp"

#include <initializer_list>

#include "screen-recorder/src/nv12_kernels.hpp"

namespace screen_recorder {

using namespace nv12_detail;

namespace {

// The zero start is the grey result: if no pixel has d above 0, store_chroma writes 128, 128.
struct Chroma {
    int u = 0;  // numerators without offset: (U − 128) and (V − 128), × 1000
    int v = 0;
    int64_t d = 0;
};

inline void consider(Chroma& best, const uint8_t* px) {
    const int b = px[0], g = px[1], r = px[2];
    const int u = kUr * r + kUg * g + kUb * b;
    const int v = kVr * r + kVg * g + kVb * b;
    // Needs 64 bits: pure blue has u = 439 × 255 = 111,945, whose square is about 1.25 × 10^10.
    const int64_t d = static_cast<int64_t>(u) * u + static_cast<int64_t>(v) * v;
    if (d > best.d) best = Chroma{u, v, d};
}

// White gives 859 × 255 + 16,500 = 235,545 and so 235, inside the range div1000 accepts.
inline uint8_t luma(const uint8_t* px) { return div1000(kYr * px[2] + kYg * px[1] + kYb * px[0] + kYBias); }

inline void store_chroma(uint8_t* uv, const Chroma& c) {
    uv[0] = div1000(c.u + kCBias);
    uv[1] = div1000(c.v + kCBias);
}

// A block at the right or bottom edge with only some of its pixels (null: absent).
void partial_block(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, uint8_t* y0,
                   uint8_t* y1, uint8_t* uv) {
    Chroma best;
    for (const uint8_t* p : {p0, p1, p2, p3}) {
        if (p) consider(best, p);
    }
    // p0 must exist. The other pointers also guard the writes, so y1 may be null when p2 and p3
    // are.
    y0[0] = luma(p0);
    if (p1) y0[1] = luma(p1);
    if (p2) y1[0] = luma(p2);
    if (p3) y1[1] = luma(p3);
    store_chroma(uv, best);
}

}  // namespace

namespace nv12_detail {

uint32_t blocks_portable(const uint8_t* row0, const uint8_t* row1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                         uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* p0 = row0 + 8 * k;
        const uint8_t* p2 = row1 + 8 * k;
        Chroma best;
        // The order of these calls settles ties, so it must match the pixel order of the AVX2
        // kernel.
        consider(best, p0);
        consider(best, p0 + 4);
        consider(best, p2);
        consider(best, p2 + 4);
        y0[2 * k] = luma(p0);
        y0[2 * k + 1] = luma(p0 + 4);
        y1[2 * k] = luma(p2);
        y1[2 * k + 1] = luma(p2 + 4);
        store_chroma(uv + 2 * k, best);
    }
    return count;
}

}  // namespace nv12_detail

void convert_bgra_to_nv12(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height,
                          const Nv12Planes& out) {
    static const bool use_avx2 = avx2_available();
    const uint32_t pairs = width / 2;
    for (uint32_t y = 0; y < height; y += 2) {
        const uint8_t* row0 = bgra + static_cast<size_t>(y) * stride;
        uint8_t* y0 = out.y + static_cast<size_t>(y) * out.y_stride;
        uint8_t* uv = out.uv + static_cast<size_t>(y / 2) * out.uv_stride;
        if (y + 1 < height) {
            const uint8_t* row1 = row0 + stride;
            uint8_t* y1 = y0 + out.y_stride;
            // For width 22 there are 11 blocks: AVX2 does 8 and the portable kernel 3. A finished
            // block advances the input by 8 bytes and each output row by 2.
            const uint32_t done = use_avx2 ? blocks_avx2(row0, row1, y0, y1, uv, pairs) : 0;
            blocks_portable(row0 + 8 * done, row1 + 8 * done, y0 + 2 * done, y1 + 2 * done, uv + 2 * done,
                            pairs - done);
            if (width % 2 != 0) {
                const size_t x = width - 1;
                // x is even here, so it is also the byte offset of the last chroma pair: width 7
                // gives x = 6, after three pairs.
                partial_block(row0 + 4 * x, nullptr, row1 + 4 * x, nullptr, y0 + x, y1 + x, uv + x);
            }
        } else {
            // The last row of an odd height: blocks of its pixels alone.
            for (uint32_t k = 0; k < pairs; ++k) {
                partial_block(row0 + 8 * k, row0 + 8 * k + 4, nullptr, nullptr, y0 + 2 * k, nullptr, uv + 2 * k);
            }
            if (width % 2 != 0) {
                const size_t x = width - 1;
                partial_block(row0 + 4 * x, nullptr, nullptr, nullptr, y0 + x, nullptr, uv + x);
            }
        }
    }
}

}  // namespace screen_recorder
