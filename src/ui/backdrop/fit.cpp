/*
 * Works out the window size at which the canvas has room for the backdrop at one image pixel per
 * screen pixel, whether it differs enough from the present size to be offered, and where the
 * window must move to fit the work area.
 */
#include "ui/backdrop/fit.hpp"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// NaN becomes the maximum.
float limit(float v, float max) { return std::isnan(v) ? max : std::min(v, max); }

}  // namespace

std::optional<Size2> backdrop_fit_size(const FitInputs& in) {
    if (!in.backdrop_pixels || !in.inner_size) return std::nullopt;
    // Written as negated comparisons so that NaN is refused too.
    if (!(in.canvas.w > 0) || !(in.canvas.h > 0)) return std::nullopt;
    // The window's surplus over the canvas is added: 1600 pixels at 2 per point, with inner width
    // 900 and canvas width 700, give 800 + 200 = 1000.
    Size2 size{in.backdrop_pixels->w / in.pixels_per_point + (in.inner_size->w - in.canvas.w),
               in.backdrop_pixels->h / in.pixels_per_point + (in.inner_size->h - in.canvas.h)};
    if (in.work_area) size = Size2{limit(size.w, in.work_area->w), limit(size.h, in.work_area->h)};
    return size;
}

bool fit_button_enabled(const std::optional<Size2>& fit, const std::optional<Size2>& inner_size) {
    if (!fit || !inner_size) return false;
    // Differences of up to 2 points count as fitting already.
    return std::fabs(inner_size->w - fit->w) > 2.0f || std::fabs(inner_size->h - fit->h) > 2.0f;
}

std::optional<Point2> fit_window_position(Point2 outer_position, Size2 size, Point2 work_min, Point2 work_max) {
    Point2 p = outer_position;
    const float over_x = outer_position.x + size.w - work_max.x;
    const float over_y = outer_position.y + size.h - work_max.y;
    // With the work area ending at 1920, a window at 1500 of width 600 is 180 over and moves to
    // 1320, but not past work_min.
    if (over_x > 0) p.x = std::max(work_min.x, outer_position.x - over_x);
    if (over_y > 0) p.y = std::max(work_min.y, outer_position.y - over_y);
    if (p == outer_position) return std::nullopt;
    return p;
}

}  // namespace ui
