#pragma once
// Draws the mouse pointer into a captured frame, so that the pointer is part of the recording.

#include <cstddef>
#include <cstdint>

namespace screen_recorder {

// `cursor`: cw × ch pixels as 0xAARRGGBB with premultiplied alpha (the X cursor image form).
// (left, top) is the cursor image's top-left corner in frame coordinates; it may lie outside
// the frame, in which case only the overlapping part is drawn.
void blend_cursor(uint8_t* bgra, size_t stride, uint32_t width, uint32_t height, const uint32_t* cursor,
                  uint32_t cw, uint32_t ch, int64_t left, int64_t top);

}  // namespace screen_recorder
