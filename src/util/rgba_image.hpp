#pragma once
// A picture as a screen copy and the saved screenshot carry it.

#include <cstdint>
#include <vector>

namespace util {

// 8-bit RGBA pixels, rows top to bottom, exactly width × height × 4 bytes. `offset` is the
// drawing's 360° marker offset in pixels at capture time, carried unchanged for the caption
// stamp (0: none).
struct RgbaImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t offset = 0;
};

}  // namespace util
