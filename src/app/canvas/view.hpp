#pragma once
// Geometry of the central canvas panel, as pure functions: the fit of a new backdrop image, the
// view transform that maps drawing coordinates to the screen, the rectangle the backdrop image
// covers and the black bars around it, the video player's rectangle with its letterbox, the
// floating engine animation's place and the fade of the canvas flash.
//
// Scale ratios follow one rule: min(a, b) where a not-a-number ratio gives way to the other.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "interaction/geometry.hpp"

namespace app {

using interaction::PointF;
using interaction::RectF;

[[nodiscard]] inline float rect_width(const RectF& r) { return r.max.x - r.min.x; }
[[nodiscard]] inline float rect_height(const RectF& r) { return r.max.y - r.min.y; }

// The rectangle a new backdrop of `texture_px` pixels takes in the canvas: its size in points
// (pixels / pixels per point), shrunk to fit but never enlarged, centred. The canvas rectangle
// itself when the texture has no size.
[[nodiscard]] RectF fitted_backdrop_rect(const RectF& canvas, PointF texture_px, float pixels_per_point);

// An authoring rectangle (x, y, width, height) as the drawing stores it.
[[nodiscard]] std::array<float, 4> to_authoring_rect(const RectF& r);

// screen = drawing × scale + offset.
struct ViewTransform {
    float scale = 1.0f;
    PointF offset;

    // Exactly scale 1 and offset 0.
    [[nodiscard]] bool is_identity() const { return scale == 1.0f && offset.x == 0.0f && offset.y == 0.0f; }
    [[nodiscard]] PointF apply(PointF p) const { return {p.x * scale + offset.x, p.y * scale + offset.y}; }
    [[nodiscard]] RectF apply(const RectF& r) const { return {apply(r.min), apply(r.max)}; }
};

// The transform that fits the drawing's authoring rectangle, centred, into the canvas
// (magnifying a small one); the identity without an authoring rectangle of positive size, while a
// video is the backdrop, or without a backdrop texture.
[[nodiscard]] ViewTransform view_transform(const RectF& canvas, const std::optional<std::array<float, 4>>& authoring,
                                           bool video_active, bool has_texture);

// The rectangle the canvas is painted in, in drawing coordinates: the authoring rectangle while
// the transform is not the identity (the canvas rectangle when the drawing has none), else the
// canvas rectangle.
[[nodiscard]] RectF drawing_rect(const RectF& canvas, const ViewTransform& t,
                                 const std::optional<std::array<float, 4>>& authoring);

// Where the backdrop image shows on the screen: the drawing rectangle through the transform, or
// with the identity the texture's pixels taken as points, shrunk to fit and centred (the canvas
// itself for a texture without a size).
[[nodiscard]] RectF backdrop_image_rect(const RectF& canvas, const ViewTransform& t, const RectF& drawing,
                                        PointF texture_px);

// The opaque bars between the canvas and `image` (clipped to the canvas): above, below, left and
// right, each only when it has a positive extent.
[[nodiscard]] std::vector<RectF> margin_bars(const RectF& canvas, const RectF& image);

// The video player's rectangle in physical pixels.
struct PixelRectI {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    bool operator==(const PixelRectI&) const = default;
};

// The canvas in physical screen pixels (the window's content origin `inner_min` and the canvas
// in points, times `pixels_per_point`), letterboxed to the video's natural size when it is
// known; without it the rectangle is the canvas, at least 1 × 1.
[[nodiscard]] PixelRectI video_player_rect(const RectF& canvas, PointF inner_min, float pixels_per_point,
                                           std::optional<std::array<uint32_t, 2>> natural_size);

// The player's rectangle back in the canvas's points.
[[nodiscard]] RectF video_rect_in_points(const PixelRectI& r, PointF inner_min, float pixels_per_point);

// The floating engine animation: `size` (cylinders × frame width, frame height) scaled down in
// steps of 0.05 until it fits the canvas (but not below about 0.05), centred on the marker's
// screen x and kept inside the canvas horizontally (its right edge wins when it is wider), centred
// vertically.
[[nodiscard]] RectF floating_animation_rect(PointF size, const RectF& canvas, float marker_screen_x);

// The canvas flash `elapsed` seconds after it started: its alpha, from 200 fading quadratically
// to 0 within one second; none once the second is over.
inline constexpr double kClearFlashSeconds = 1.0;
[[nodiscard]] std::optional<uint8_t> clear_flash_alpha(double elapsed);

}  // namespace app
