#pragma once
// Plain 2-D geometry of the canvas painter: points, rectangles and the uniform transform that
// maps drawing coordinates to screen points. Free of the GUI toolkit so that layout and
// painting decisions can be tested without it.

#include <algorithm>
#include <cmath>

namespace canvas {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    bool operator==(const Vec2&) const = default;
};

struct Rect {
    Vec2 min;
    Vec2 max;

    [[nodiscard]] constexpr float width() const { return max.x - min.x; }
    [[nodiscard]] constexpr float height() const { return max.y - min.y; }
    [[nodiscard]] constexpr Vec2 size() const { return max - min; }
    [[nodiscard]] constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    [[nodiscard]] static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    bool operator==(const Rect&) const = default;
};

// The clip intersection: the larger of the minima and the smaller of the maxima, component by
// component; a component of `b` that is not a number is taken from `a`.
[[nodiscard]] inline Rect intersect_clip(const Rect& a, const Rect& b) {
    auto pick_max = [](float av, float bv) { return std::isnan(bv) ? av : std::max(av, bv); };
    auto pick_min = [](float av, float bv) { return std::isnan(bv) ? av : std::min(av, bv); };
    return {{pick_max(a.min.x, b.min.x), pick_max(a.min.y, b.min.y)},
            {pick_min(a.max.x, b.max.x), pick_min(a.max.y, b.max.y)}};
}

// screen = drawing × scale + origin, one scale for both axes. Widths, radii and font sizes are
// multiplied by the scale.
struct CanvasTransform {
    float scale = 1.0f;
    Vec2 origin;

    [[nodiscard]] constexpr Vec2 map(Vec2 p) const { return {p.x * scale + origin.x, p.y * scale + origin.y}; }
    [[nodiscard]] constexpr Rect map(const Rect& r) const { return {map(r.min), map(r.max)}; }
    [[nodiscard]] constexpr float length(float v) const { return v * scale; }
    // Active when it changes anything: a scale other than 1 or an origin other than (0, 0).
    [[nodiscard]] constexpr bool active() const { return scale != 1.0f || origin.x != 0.0f || origin.y != 0.0f; }
};

}  // namespace canvas
