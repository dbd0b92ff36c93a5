/*
 * Chooses the monitor for a capture, clips the request to it, and converts a canvas from points to
 * screen pixels. Rectangles are turned into half-open 64-bit edges before they are compared, and
 * capture_area is the choice made by capture_monitor followed by intersect. The canvas functions
 * use none of that geometry: they scale, saturate and, in the checked form, reject empty sizes. No
 * state is kept between calls.
 */
#include "platform/screen_rect.hpp"

#include <algorithm>

#include "util/saturate.hpp"

namespace platform {
namespace {

struct Edges {
    std::int64_t left, top, right, bottom;
};

// Widening x before the addition matters: x = 2147483647 with width 10 gives right = 2147483657,
// which 32 bits cannot hold.
Edges edges(const ScreenRect& r) {
    return {r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
}

// The right and bottom edges are outside, so of two monitors spanning 0 to 1920 and 1920 to 3840,
// x = 1920 lies only on the second.
bool contains(const ScreenRect& r, std::int32_t x, std::int32_t y) {
    const Edges e = edges(r);
    return e.left <= x && x < e.right && e.top <= y && y < e.bottom;
}

std::uint64_t overlap_area(const ScreenRect& a, const ScreenRect& b) {
    const auto o = intersect(a, b);
    return o ? std::uint64_t{o->width} * o->height : 0;
}

}  // namespace

std::optional<ScreenRect> intersect(const ScreenRect& a, const ScreenRect& b) {
    const Edges ea = edges(a), eb = edges(b);
    const std::int64_t left = std::max(ea.left, eb.left), top = std::max(ea.top, eb.top);
    const std::int64_t right = std::min(ea.right, eb.right), bottom = std::min(ea.bottom, eb.bottom);
    // Rectangles that merely touch count as not overlapping.
    if (right <= left || bottom <= top) return std::nullopt;
    // left and top are one of the inputs' corners, so they fit; the sizes are at most an input's.
    return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

std::optional<std::size_t> capture_monitor(std::span<const ScreenRect> monitors, const ScreenRect& request) {
    if (request.width == 0 || request.height == 0) return std::nullopt;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (contains(monitors[i], request.x, request.y)) return i;
    }
    std::optional<std::size_t> best;
    std::uint64_t best_area = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::uint64_t area = overlap_area(monitors[i], request);
        // The test for a positive area keeps a monitor without overlap from matching the initial
        // best_area of 0. Areas of 300, 500 and 500 give index 2.
        if (area > 0 && area >= best_area) {
            best = i;
            best_area = area;
        }
    }
    return best;
}

std::optional<ScreenRect> capture_area(std::span<const ScreenRect> monitors, const ScreenRect& request) {
    const auto index = capture_monitor(monitors, request);
    if (!index) return std::nullopt;
    return intersect(request, monitors[*index]);
}

std::optional<ScreenRect> canvas_screen_rect_unchecked(std::optional<float> content_min_x,
                                                       std::optional<float> content_min_y, const PointRect& canvas,
                                                       float ppp) {
    if (!content_min_x || !content_min_y) return std::nullopt;
    ScreenRect r;
    r.width = util::saturating_cast<std::uint32_t>((canvas.max_x - canvas.min_x) * ppp);
    r.height = util::saturating_cast<std::uint32_t>((canvas.max_y - canvas.min_y) * ppp);
    r.x = util::saturating_cast<std::int32_t>((*content_min_x + canvas.min_x) * ppp);
    r.y = util::saturating_cast<std::int32_t>((*content_min_y + canvas.min_y) * ppp);
    return r;
}

std::optional<ScreenRect> canvas_screen_rect(std::optional<float> content_min_x, std::optional<float> content_min_y,
                                             const PointRect& canvas, float ppp) {
    auto r = canvas_screen_rect_unchecked(content_min_x, content_min_y, canvas, ppp);
    // A canvas 0.4 points wide at 2 pixels per point gives 0.8, truncated to 0, hence nothing.
    if (!r || r->width == 0 || r->height == 0) return std::nullopt;
    return r;
}

}  // namespace platform
