/*
 * Plans window resizing in two stages: a changed minimum width goes out alone, and only a call
 * whose min_width_sent already matches may widen the window, so the caller must store the sent
 * minimum between calls.
 */
#include "ui/toolbar/window_width.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui::toolbar {

WindowWidthCommands plan_window_width(const WindowWidthInputs& in) {
    WindowWidthCommands out;
    // Infinity leaves the widths uncapped when no work area is known.
    const float work_w = in.work_area ? in.work_area->max.x - in.work_area->min.x
                                      : std::numeric_limits<float>::infinity();
    const float work_h = in.work_area ? in.work_area->max.y - in.work_area->min.y : 0.0f;
    const float needed = std::min(work_w, in.narrowest + in.item_spacing + in.extra + 2.0f * in.left);
    // A drift of up to one point counts as settled: 900.6 against 900 sends nothing.
    if (std::fabs(needed - in.min_width_sent) > 1.0f) {
        // The window settles on its new minimum first; widening waits for the next frame.
        out.min_width = needed;
        return out;
    }
    float target = needed;
    if (in.fit_once) {
        out.fit_consumed = true;
        const float fit = std::min(work_w, in.full + in.item_spacing + in.extra + 2.0f * in.left + 24.0f);
        target = std::max(fit, needed);
    }
    if (target > in.content_size.x + 0.5f) {
        out.inner_size = interaction::PointF{target, in.content_size.y};
        if (in.work_area) {
            // A 1000-point target in a work area from x 0 to 1920 starts at 460.
            out.outer_position = interaction::PointF{in.work_area->min.x + (work_w - target) * 0.5f,
                                                     in.work_area->min.y + (work_h - in.content_size.y) * 0.5f};
        }
    }
    return out;
}

}  // namespace ui::toolbar
