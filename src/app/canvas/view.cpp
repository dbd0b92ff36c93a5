/*
 * Works out where canvas content lands on the screen and keeps no state, so a result depends on
 * the arguments alone. view_transform yields the scale and offset that drawing_rect and
 * backdrop_image_rect take, and margin_bars covers what an image rectangle leaves free. The two
 * video functions form a pair, one going from points to whole pixels and the other back. The
 * floating animation and the flash alpha stand apart from both.
 */
#include "app/canvas/view.hpp"

#include <algorithm>
#include <cmath>

#include "util/saturate.hpp"

namespace app {

namespace {

// min(a, b) where a not-a-number first operand gives way to the second.
float min_ratio(float a, float b) { return std::isnan(a) ? b : std::min(a, b); }

RectF centred(const RectF& canvas, PointF size) {
    const PointF c{(canvas.min.x + canvas.max.x) * 0.5f, (canvas.min.y + canvas.max.y) * 0.5f};
    return {{c.x - size.x * 0.5f, c.y - size.y * 0.5f}, {c.x + size.x * 0.5f, c.y + size.y * 0.5f}};
}

// Fits `size` into the canvas without enlarging it, centred; the canvas for an empty size.
RectF shrink_to_fit(const RectF& canvas, PointF size) {
    // The negated comparisons send a not-a-number side through this exit too.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return canvas;
    // The 1.0 operand is the cap against enlarging. A size of 1600 × 900 in an 800 × 600 canvas
    // gives ratios 0.5 and 0.67, so it becomes 800 × 450.
    const float s = min_ratio(min_ratio(rect_width(canvas) / size.x, rect_height(canvas) / size.y), 1.0f);
    return centred(canvas, {size.x * s, size.y * s});
}

// Rounds half away from zero into an i32, saturating (NaN gives 0).
int32_t round_i32(float v) { return util::saturating_cast<int32_t>(std::round(v)); }

}  // namespace

RectF fitted_backdrop_rect(const RectF& canvas, PointF texture_px, float pixels_per_point) {
    return shrink_to_fit(canvas, {texture_px.x / pixels_per_point, texture_px.y / pixels_per_point});
}

std::array<float, 4> to_authoring_rect(const RectF& r) {
    return {r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y};
}

ViewTransform view_transform(const RectF& canvas, const std::optional<std::array<float, 4>>& authoring,
                             bool video_active, bool has_texture) {
    if (!authoring || video_active || !has_texture) return {};
    const auto [x, y, w, h] = *authoring;
    // drawing_rect builds its far corner as x + w, so the fit has to use the rounded extent. With
    // x = 16777216 and w = 1 the sum rounds back to x, the extent is 0 and the identity results.
    const float we = (x + w) - x;  // the extents as the corners give them
    const float he = (y + h) - y;
    if (!(we > 0.0f) || !(he > 0.0f)) return {};
    const float s = min_ratio(rect_width(canvas) / we, rect_height(canvas) / he);
    const PointF c{(canvas.min.x + canvas.max.x) * 0.5f, (canvas.min.y + canvas.max.y) * 0.5f};
    // The offset is added after scaling, so x * s is taken off again. Canvas 800 × 600 at the
    // origin with authoring {100, 50, 200, 100} gives s = 4 and offset (-400, -100), which maps
    // the corners to (0, 100) and (800, 500).
    return {s, {c.x - we * s * 0.5f - x * s, c.y - he * s * 0.5f - y * s}};
}

RectF drawing_rect(const RectF& canvas, const ViewTransform& t, const std::optional<std::array<float, 4>>& authoring) {
    if (t.is_identity() || !authoring) return canvas;
    const auto [x, y, w, h] = *authoring;
    return {{x, y}, {x + w, y + h}};
}

RectF backdrop_image_rect(const RectF& canvas, const ViewTransform& t, const RectF& drawing, PointF texture_px) {
    if (!t.is_identity()) return t.apply(drawing);
    return shrink_to_fit(canvas, texture_px);
}

std::vector<RectF> margin_bars(const RectF& canvas, const RectF& image) {
    // Clamping needs canvas.min not above canvas.max. An image wholly outside collapses onto an
    // edge, and the bars then cover the whole canvas.
    const RectF v{{std::clamp(image.min.x, canvas.min.x, canvas.max.x), std::clamp(image.min.y, canvas.min.y, canvas.max.y)},
                  {std::clamp(image.max.x, canvas.min.x, canvas.max.x), std::clamp(image.max.y, canvas.min.y, canvas.max.y)}};
    // The upper and lower bars take the full width and the side bars only the height between them,
    // so no two overlap at the corners.
    const RectF candidates[] = {
        {canvas.min, {canvas.max.x, v.min.y}},
        {{canvas.min.x, v.max.y}, canvas.max},
        {{canvas.min.x, v.min.y}, {v.min.x, v.max.y}},
        {{v.max.x, v.min.y}, {canvas.max.x, v.max.y}},
    };
    std::vector<RectF> bars;
    for (const RectF& r : candidates) {
        if (rect_width(r) > 0.0f && rect_height(r) > 0.0f) bars.push_back(r);
    }
    return bars;
}

PixelRectI video_player_rect(const RectF& canvas, PointF inner_min, float pixels_per_point,
                             std::optional<std::array<uint32_t, 2>> natural_size) {
    const float ppp = pixels_per_point;
    PixelRectI r{util::saturating_cast<int32_t>((inner_min.x + canvas.min.x) * ppp),
                 util::saturating_cast<int32_t>((inner_min.y + canvas.min.y) * ppp),
                 util::saturating_cast<int32_t>(rect_width(canvas) * ppp),
                 util::saturating_cast<int32_t>(rect_height(canvas) * ppp)};
    // A zero side counts as unknown, which keeps both divisions by the aspect ratio below defined.
    const bool known = natural_size && (*natural_size)[0] != 0 && (*natural_size)[1] != 0;
    if (!known || r.w <= 0 || r.h <= 0) {
        r.w = std::max(r.w, 1);
        r.h = std::max(r.h, 1);
        return r;
    }
    const float video_aspect = static_cast<float>((*natural_size)[0]) / static_cast<float>((*natural_size)[1]);
    const float box_aspect = static_cast<float>(r.w) / static_cast<float>(r.h);
    int32_t fw = r.w;
    int32_t fh = r.h;
    // A box wider than the video keeps its height. A 1000 × 500 box with a 640 × 480 video gives
    // fw = 667, and x moves by 333 / 2 = 166, leaving the odd pixel on the right.
    if (box_aspect > video_aspect) {
        fw = std::max(std::min(round_i32(video_aspect * static_cast<float>(r.h)), r.w), 1);
    } else {
        fh = std::max(std::min(round_i32(static_cast<float>(r.w) / video_aspect), r.h), 1);
    }
    r.x = util::saturating_add(r.x, (r.w - fw) / 2);
    r.y = util::saturating_add(r.y, (r.h - fh) / 2);
    r.w = fw;
    r.h = fh;
    return r;
}

RectF video_rect_in_points(const PixelRectI& r, PointF inner_min, float pixels_per_point) {
    // The origin is in points, so it comes off after the division.
    const PointF min{static_cast<float>(r.x) / pixels_per_point - inner_min.x,
                     static_cast<float>(r.y) / pixels_per_point - inner_min.y};
    return {min, {min.x + static_cast<float>(r.w) / pixels_per_point, min.y + static_cast<float>(r.h) / pixels_per_point}};
}

RectF floating_animation_rect(PointF size, const RectF& canvas, float marker_screen_x) {
    // Repeated subtraction leaves k only near 0.05, and the 1e-4 margin stops the loop there
    // instead of stepping on to about zero. A width of 1000 in a canvas 820 wide ends at k = 0.8
    // if the height fits.
    float k = 1.0f;
    while ((size.x * k > rect_width(canvas) || size.y * k > rect_height(canvas)) && k > 0.05f + 1e-4f) k -= 0.05f;
    const float w = size.x * k;
    const float h = size.y * k;
    float left = std::max(marker_screen_x - w * 0.5f, canvas.min.x);
    if (left + w > canvas.max.x) left = canvas.max.x - w;
    const float top = (canvas.min.y + canvas.max.y) * 0.5f - h * 0.5f;
    return {{left, top}, {left + w, top + h}};
}

std::optional<uint8_t> clear_flash_alpha(double elapsed) {
    // A negative elapsed time counts as the start. The value serves as both seconds and faded
    // fraction, which holds only while kClearFlashSeconds is 1; with a shorter time the test below
    // would not end the flash.
    const float t = static_cast<float>(std::clamp(elapsed, 0.0, kClearFlashSeconds));
    if (t >= 1.0f) return std::nullopt;
    // Halfway through, 0.5 × 0.5 × 200 gives alpha 50.
    const float a = std::clamp((1.0f - t) * (1.0f - t) * 200.0f, 0.0f, 255.0f);
    return static_cast<uint8_t>(a);
}

}  // namespace app
