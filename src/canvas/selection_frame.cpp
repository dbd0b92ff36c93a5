#include "canvas/selection_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "canvas/dashes.hpp"
#include "canvas/painter.hpp"

namespace canvas {

namespace {

constexpr float kDash = 6.0f;
constexpr float kGap = 4.0f;
constexpr float kWidth = 1.5f;

// One side of the (axis-aligned) frame, dashed from corner `a` towards `b`. Only the dashes that
// reach into the clip are painted: a frame read from a file may be as long as the i32 range.
void dashed_side(CanvasPainter& painter, Vec2 a, Vec2 b, util::Rgba8 color) {
    const Vec2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length >= 0.1f)) return;
    const Vec2 u = d * (1.0f / length);
    // The visible stretch of t along the side; the sides are axis-aligned, so one axis decides.
    const Rect clip = painter.clip_rect();
    const bool horizontal = d.x != 0.0f;
    const float from = horizontal ? a.x : a.y;
    const float sign = horizontal ? u.x : u.y;
    const float lo = horizontal ? clip.min.x : clip.min.y;
    const float hi = horizontal ? clip.max.x : clip.max.y;
    double t_lo = sign > 0 ? (lo - from) : (from - hi);
    double t_hi = sign > 0 ? (hi - from) : (from - lo);
    if (std::isnan(t_lo)) t_lo = 0.0;
    if (std::isnan(t_hi)) t_hi = length;
    for_each_visible_dash(0.0, length, kDash, kDash + kGap, t_lo, t_hi, [&](double s, double e) {
        painter.line(a + u * static_cast<float>(s), a + u * static_cast<float>(e), kWidth, color);
    });
}

}  // namespace

void paint_selection_frame(CanvasPainter& painter, const Rect& r, util::Rgba8 color) {
    const std::array<Vec2, 4> corners{r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}};
    for (size_t i = 0; i < 4; ++i) dashed_side(painter, corners[i], corners[(i + 1) % 4], color);
}

}  // namespace canvas
