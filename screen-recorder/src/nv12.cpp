#include "screen-recorder/src/nv12.hpp"

namespace screen_recorder {
namespace {

// Coefficients × 1000, so each component is an exact integer numerator over 1000.
constexpr int kYr = 257, kYg = 504, kYb = 98;
constexpr int kUr = -148, kUg = -291, kUb = 439;
constexpr int kVr = 439, kVg = -368, kVb = -71;
// Offset (16 or 128) × 1000 plus 500, so that dividing by 1000 rounds to nearest.
constexpr int kYBias = 16'500;
constexpr int kCBias = 128'500;

// n / 1000 for 0 <= n < 2^18, exact. A float multiply vectorises where an integer division
// does not; the small bias keeps exact multiples of 1000 from landing just below their
// quotient, and the largest fraction (0.999) stays below the next integer (checked over the
// whole range by the tests).
inline uint8_t div1000(int n) {
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(n) * 0.001f + 0.0001f));
}

void luma_row(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const int b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2];
        dst[x] = div1000(kYr * r + kYg * g + kYb * b + kYBias);
    }
}

struct Chroma {
    int u = 0;  // numerators without offset: U − 128 and V − 128, × 1000
    int v = 0;
    int64_t d = 0;
};

inline void consider(Chroma& best, const uint8_t* px) {
    const int b = px[0], g = px[1], r = px[2];
    const int u = kUr * r + kUg * g + kUb * b;
    const int v = kVr * r + kVg * g + kVb * b;
    const int64_t d = static_cast<int64_t>(u) * u + static_cast<int64_t>(v) * v;
    if (d > best.d) best = Chroma{u, v, d};
}

void chroma_row(const uint8_t* row0, const uint8_t* row1, uint8_t* uv, uint32_t width) {
    const uint32_t pairs = width / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
        const uint8_t* p0 = row0 + 8 * k;
        Chroma best;
        consider(best, p0);
        consider(best, p0 + 4);
        if (row1) {
            const uint8_t* p2 = row1 + 8 * k;
            consider(best, p2);
            consider(best, p2 + 4);
        }
        uv[2 * k] = div1000(best.u + kCBias);
        uv[2 * k + 1] = div1000(best.v + kCBias);
    }
    if (width % 2 != 0) {
        Chroma best;
        consider(best, row0 + 8 * pairs);
        if (row1) consider(best, row1 + 8 * pairs);
        uv[2 * pairs] = div1000(best.u + kCBias);
        uv[2 * pairs + 1] = div1000(best.v + kCBias);
    }
}

}  // namespace

uint8_t nv12_luma(uint8_t r, uint8_t g, uint8_t b) { return div1000(kYr * r + kYg * g + kYb * b + kYBias); }

void convert_bgra_to_nv12(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height,
                          const Nv12Planes& out) {
    for (uint32_t y = 0; y < height; y += 2) {
        const uint8_t* row0 = bgra + static_cast<size_t>(y) * stride;
        const uint8_t* row1 = y + 1 < height ? row0 + stride : nullptr;
        luma_row(row0, out.y + static_cast<size_t>(y) * out.y_stride, width);
        if (row1) luma_row(row1, out.y + static_cast<size_t>(y + 1) * out.y_stride, width);
        chroma_row(row0, row1, out.uv + static_cast<size_t>(y / 2) * out.uv_stride, width);
    }
}

}  // namespace screen_recorder
