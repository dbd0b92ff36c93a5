#pragma once
// Geometry of the vertical half of the engine-timing template. The 0° and 720° markers bound
// the four-stroke cycle; the 360° position is their midpoint, truncated toward zero, plus the
// drawing's `degree_offset_360`. Each half cycle maps linearly onto its own stretch of x.
//
// Coordinates are signed 32-bit, but the frame is computed in 64 bits so that end markers far
// apart cannot wrap around; positions saturate at the limits of the 32-bit range.

#include <cstdint>
#include <optional>

namespace elements {

struct DrawingState;

struct VerticalFrame {
    int64_t x0 = 0;     // the 0° marker
    int64_t x720 = 0;   // the 720° marker
    int64_t g = 0;      // width of the first half: truncated half span plus the offset
    int64_t x360 = 0;   // x0 + g
    int64_t right = 0;  // width of the second half: x720 - x360
};

// The frame of a drawing, when both end markers are present.
[[nodiscard]] std::optional<VerticalFrame> vertical_frame(const DrawingState& d);

// The x of a whole-degree angle: exact at 0, 360 and 720; linear within each half and beyond
// the ends, unclamped.
[[nodiscard]] int32_t angle_position(const VerticalFrame& f, int32_t degrees);

// The crank angle (0 to 719) at x: 0 at the 0° marker, 360 at the 360° position, 720 (taken as
// 0) at the 720° marker, linear within each half. No angle when the half that x lies in has
// no width.
[[nodiscard]] std::optional<int32_t> crank_angle_at(const VerticalFrame& f, int32_t x);

}  // namespace elements
