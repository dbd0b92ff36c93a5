#pragma once
// The window size at which the canvas backdrop (image or video) shows at its exact pixel size,
// and where the window goes when resizing it would push it past the work area. Pure
// arithmetic over what the window layer reports, in GUI points.

#include <optional>

namespace ui {

struct Size2 {
    float w = 0;
    float h = 0;
    bool operator==(const Size2&) const = default;
};

struct Point2 {
    float x = 0;
    float y = 0;
    bool operator==(const Point2&) const = default;
};

struct FitInputs {
    std::optional<Size2> backdrop_pixels;  // the picture's or video's size in pixels; none: no backdrop
    std::optional<Size2> inner_size;       // the window's content size; none while unknown
    Size2 canvas;                          // the canvas rectangle of the last frame
    float pixels_per_point = 1;
    std::optional<Size2> work_area;        // none when the monitor size is unknown
};

// backdrop pixels / ppp plus the room that panels and margins take around the canvas, so
// that after the resize the canvas is exactly the backdrop's size; each side limited to the
// work area (a side that is not a number takes the work area's). None without a backdrop, a
// known content size, or a canvas of positive size.
[[nodiscard]] std::optional<Size2> backdrop_fit_size(const FitInputs& in);

// The fit button is enabled when the window's content size differs from the fit size by more
// than 2 points in width or height.
[[nodiscard]] bool fit_button_enabled(const std::optional<Size2>& fit, const std::optional<Size2>& inner_size);

// Where the window moves before taking `size` as its content size: left and up by as much as
// it would pass the work area's right or bottom edge, never past the work area's origin.
// None when it fits where it is.
[[nodiscard]] std::optional<Point2> fit_window_position(Point2 outer_position, Size2 size, Point2 work_min,
                                                        Point2 work_max);

}  // namespace ui
