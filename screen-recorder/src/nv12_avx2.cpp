// The AVX2 block kernel of the NV12 converter: four 2 × 2 blocks per step, with the same
// integer arithmetic and the same chroma choice as the portable kernel.
//
// A 256-bit load of 8 pixels of a row holds four blocks' pixel pairs; in each 64-bit lane the
// left pixel is the low half and the right pixel the high half. Each pixel is moved into the
// low half of its lane, so that per block (lane) the products are 32-bit (madd of the B,R and
// G bytes with the coefficients), the saturations 64-bit (signed 32 × 32 multiplies) and the
// "strictly greater" choice a 64-bit compare and blend.

#include "screen-recorder/src/nv12_kernels.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace screen_recorder::nv12_detail {

#if defined(__x86_64__)

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

namespace {

// Low 32 bits of every 64-bit lane: the int16 pair (b, r), high 32 bits 0.
__attribute__((target("avx2"))) inline __m256i pair(int b, int r) {
    const uint32_t v = static_cast<uint16_t>(b) | (static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16);
    return _mm256_set1_epi64x(v);
}

struct Coeffs {
    __m256i rb;  // (B, R) coefficients
    __m256i g;   // (G, 0)
};

// The component numerator (without offset) of a pixel held in the low half of each lane.
__attribute__((target("avx2"))) inline __m256i component(__m256i px, const Coeffs& c) {
    const __m256i rb = _mm256_and_si256(px, _mm256_set1_epi64x(0x00FF00FF));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi64(px, 8), _mm256_set1_epi64x(0xFF));
    return _mm256_add_epi32(_mm256_madd_epi16(rb, c.rb), _mm256_madd_epi16(g, c.g));
}

// Eight 32-bit numerators (0 <= n < 2^18) divided by 1000 as div1000 does, packed to bytes.
__attribute__((target("avx2"))) inline __m128i div1000_pack(__m256i n) {
    const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(0.001f)), _mm256_set1_ps(0.0001f));
    const __m256i i = _mm256_cvttps_epi32(q);
    const __m256i w = _mm256_packus_epi32(i, i);   // per 128-bit half: a0..a3 a0..a3
    const __m256i b = _mm256_packus_epi16(w, w);   // bytes a0..a3 repeated
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
}

}  // namespace

__attribute__((target("avx2"))) uint32_t blocks_avx2(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                                                     uint8_t* y1, uint8_t* uv, uint32_t count) {
    const Coeffs cy{pair(kYb, kYr), pair(kYg, 0)};
    const Coeffs cu{pair(kUb, kUr), pair(kUg, 0)};
    const Coeffs cv{pair(kVb, kVr), pair(kVg, 0)};
    const __m256i low = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i y_bias = _mm256_set1_epi32(kYBias);
    const __m256i c_bias = _mm256_set1_epi32(kCBias);
    const uint32_t groups = count / 4;
    for (uint32_t k = 0; k < groups; ++k) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 32 * k));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 32 * k));
        const __m256i px[4] = {_mm256_and_si256(a, low), _mm256_srli_epi64(a, 32), _mm256_and_si256(c, low),
                               _mm256_srli_epi64(c, 32)};

        __m256i best_u = _mm256_setzero_si256(), best_v = best_u, best_d = best_u;
        __m256i luma[4];
        for (int i = 0; i < 4; ++i) {
            luma[i] = component(px[i], cy);
            const __m256i u = component(px[i], cu);
            const __m256i v = component(px[i], cv);
            const __m256i d = _mm256_add_epi64(_mm256_mul_epi32(u, u), _mm256_mul_epi32(v, v));
            const __m256i take = _mm256_cmpgt_epi64(d, best_d);
            best_u = _mm256_blendv_epi8(best_u, u, take);
            best_v = _mm256_blendv_epi8(best_v, v, take);
            best_d = _mm256_blendv_epi8(best_d, d, take);
        }
        // Left pixel in the low half, right pixel in the high half: pixel order again.
        const __m256i top = _mm256_or_si256(_mm256_and_si256(luma[0], low), _mm256_slli_epi64(luma[1], 32));
        const __m256i bottom = _mm256_or_si256(_mm256_and_si256(luma[2], low), _mm256_slli_epi64(luma[3], 32));
        const __m256i chroma = _mm256_or_si256(_mm256_and_si256(best_u, low), _mm256_slli_epi64(best_v, 32));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 8 * k), div1000_pack(_mm256_add_epi32(top, y_bias)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 8 * k), div1000_pack(_mm256_add_epi32(bottom, y_bias)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(uv + 8 * k), div1000_pack(_mm256_add_epi32(chroma, c_bias)));
    }
    return groups * 4;
}

#else

bool avx2_available() { return false; }
uint32_t blocks_avx2(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace screen_recorder::nv12_detail
