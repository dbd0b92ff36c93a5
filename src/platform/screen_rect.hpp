#pragma once
// Screen rectangles and the geometry of a screen capture: which monitor a capture is taken on,
// what part of the request it covers, and where the canvas of a window lies on the screen.
// Pure functions, so the rules can be tested without a display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// A rectangle in physical pixels of the virtual desktop.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// Overlap of two rectangles; nothing when it is empty. Edges are computed in 64 bits, so a
// corner near the integer limits plus a large size cannot overflow.
[[nodiscard]] std::optional<ScreenRect> intersect(const ScreenRect& a, const ScreenRect& b);

// The monitor on which a capture of `request` is taken: the first monitor containing the
// request's top-left corner; otherwise the monitor with the largest overlap, the one listed
// later winning a tie; nothing when no monitor overlaps or the request is empty.
[[nodiscard]] std::optional<std::size_t> capture_monitor(std::span<const ScreenRect> monitors,
                                                         const ScreenRect& request);

// The part of `request` that a capture copies: its overlap with the chosen monitor.
[[nodiscard]] std::optional<ScreenRect> capture_area(std::span<const ScreenRect> monitors, const ScreenRect& request);

// A rectangle in GUI points: minimum and maximum corners.
struct PointRect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
};

// The canvas of a window on the screen, in physical pixels. `content_min_x/y` is the top-left
// corner of the window's content area on the screen in points (nothing while the window
// system has not reported it), `canvas` the canvas relative to that corner, `ppp` the pixels
// per point. Sizes truncate toward zero (99.9 gives 99) and saturate, NaN giving 0; nothing
// when the position is unknown or the canvas has no whole pixel of width or height.
[[nodiscard]] std::optional<ScreenRect> canvas_screen_rect(std::optional<float> content_min_x,
                                                           std::optional<float> content_min_y,
                                                           const PointRect& canvas, float ppp);

// The same arithmetic without the zero-size test (the save-screen action leaves that to the
// capture); nothing only when the position is unknown.
[[nodiscard]] std::optional<ScreenRect> canvas_screen_rect_unchecked(std::optional<float> content_min_x,
                                                                     std::optional<float> content_min_y,
                                                                     const PointRect& canvas, float ppp);

}  // namespace platform
