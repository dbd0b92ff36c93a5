#pragma once
// Bilinear upscaling of the animation strip on the render thread: separable, horizontal first,
// 8-bit weights, with the coordinate tables cached while the sizes stay the same. The output is
// opaque RGBA (alpha 255).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui::native_anim {

// One axis of source length s mapped to target length t: for target position j the two source
// positions and the weight of the second (0..256).
struct AxisTable {
    std::vector<uint32_t> i0;
    std::vector<uint32_t> i1;
    std::vector<uint32_t> w;
};
[[nodiscard]] AxisTable axis_table(uint32_t source, uint32_t target);

class BilinearScaler {
public:
    // Scales `src` (iw × ih RGBA) into `dst` (bw × bh RGBA, already sized).
    void scale(const uint8_t* src, uint32_t iw, uint32_t ih, uint8_t* dst, uint32_t bw, uint32_t bh);

private:
    uint32_t iw_ = 0, ih_ = 0, bw_ = 0, bh_ = 0;
    AxisTable x_, y_;
    std::vector<uint32_t> middle_;  // bw × ih pixels, 0x00BBGGRR
};

// Copies RGBA pixels with alpha set to 255 (the strip drawn 1:1).
void copy_opaque(const uint8_t* src, uint8_t* dst, size_t pixels);

}  // namespace ui::native_anim
