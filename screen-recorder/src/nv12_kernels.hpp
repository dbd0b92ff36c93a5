#pragma once
// Internal to the NV12 converter: the BT.601 integer coefficients and the per-row-pair block
// kernels (a portable one and, on x86-64, an AVX2 one chosen at run time).

#include <cstdint>

namespace screen_recorder::nv12_detail {

// Coefficients × 1000, so each component is an exact integer numerator over 1000.
inline constexpr int kYr = 257, kYg = 504, kYb = 98;
inline constexpr int kUr = -148, kUg = -291, kUb = 439;
inline constexpr int kVr = 439, kVg = -368, kVb = -71;
// Offset (16 or 128) × 1000 plus 500, so that dividing by 1000 rounds to nearest.
inline constexpr int kYBias = 16'500;
inline constexpr int kCBias = 128'500;

// n / 1000 for 0 <= n < 2^18, exact: a float multiply vectorises where an integer division
// does not; the small bias keeps exact multiples of 1000 from landing just below their
// quotient, and the largest fraction (0.999) stays below the next integer. The tests check
// every colour.
inline uint8_t div1000(int n) {
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(n) * 0.001f + 0.0001f));
}

// Converts the 2 × 2 blocks [0, count) of a row pair whose rows both exist: luma of the four
// pixels into y0 / y1, the chosen chroma pair into uv. Returns the number of blocks done
// (the AVX2 kernel does whole groups of four and leaves the rest to the portable one).
uint32_t blocks_portable(const uint8_t* row0, const uint8_t* row1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                         uint32_t count);
uint32_t blocks_avx2(const uint8_t* row0, const uint8_t* row1, uint8_t* y0, uint8_t* y1, uint8_t* uv, uint32_t count);
[[nodiscard]] bool avx2_available();

}  // namespace screen_recorder::nv12_detail
