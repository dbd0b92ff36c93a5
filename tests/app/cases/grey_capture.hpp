#pragma once
// A screen copy of one grey, as the capture of the canvas hands it to a save.

#include <cstddef>
#include <cstdint>

#include "platform/screen_capture.hpp"

namespace app {

inline platform::CapturedImage grey(uint32_t w, uint32_t h, int32_t offset) {
    platform::CapturedImage img;
    img.width = w;
    img.height = h;
    img.offset = offset;
    img.rgba.assign(size_t{w} * h * 4, 128);
    return img;
}

}  // namespace app
