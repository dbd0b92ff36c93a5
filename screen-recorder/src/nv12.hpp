#pragma once
// BGRA → NV12 conversion on the CPU, BT.601 limited range:
//   Y = 0.257 R + 0.504 G + 0.098 B + 16
//   U = −0.148 R − 0.291 G + 0.439 B + 128
//   V =  0.439 R − 0.368 G − 0.071 B + 128
// each rounded to the nearest integer (computed exactly in integers, halves round up).
// Chroma is not averaged: each 2 × 2 block takes the U and V of its most saturated pixel
// (largest (U − 128)² + (V − 128)², the earlier pixel on a tie; a grey block gets 128, 128),
// so thin coloured lines such as signal traces keep their colour. Pixels past an odd right or
// bottom edge do not exist and take no part in their block.

#include <cstddef>
#include <cstdint>

namespace screen_recorder {

struct Nv12Planes {
    uint8_t* y = nullptr;    // width × height luma bytes
    size_t y_stride = 0;
    uint8_t* uv = nullptr;   // ceil(height / 2) rows of ceil(width / 2) U, V byte pairs
    size_t uv_stride = 0;
};

// `bgra`: height rows of width pixels, bytes B, G, R, A (alpha ignored), `stride` bytes apart.
void convert_bgra_to_nv12(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height,
                          const Nv12Planes& out);

}  // namespace screen_recorder
