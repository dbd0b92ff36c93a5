/*
 * Computes the toolbar's sizes, fold level, usability and flash phase from plain values, holding
 * no state between calls.
 */
#include "ui/toolbar/layout.hpp"

#include <cmath>

namespace ui::toolbar {

using interaction::ActiveTool;

float icon_size(std::optional<interaction::PointF> monitor_size, float pixels_per_point) {
    if (!monitor_size) return 30.0f;
    // The test is in physical pixels: 1280 points at scale 1 give 20, but at scale 1.5 they are
    // 1920 pixels and give 30.
    return monitor_size->x * pixels_per_point < 1366.0f ? 20.0f : 30.0f;
}

float button_pitch(float icon_side, float frame_padding_x) { return icon_side + 2.0f * frame_padding_x + 2.0f; }

namespace {

// The constant parts of the limits are added one by one, in this order, so that a width exactly
// at a limit compares the same way on every build.
float limit_74(float buttons, float pitch) { return buttons * pitch + 8.0f + 60.0f + 6.0f; }
float limit_100(float buttons, float pitch) { return buttons * pitch + 26.0f + 8.0f + 60.0f + 6.0f; }

}  // namespace

FoldLayout fold_layout(float available, float pitch, bool record_button, float left) {
    const float n = record_button ? 1.0f : 0.0f;
    FoldLayout out;
    // One pitch is held back for the lock button at the right end. With pitch 40, no record button
    // and 900 available, d is 860: below 994 and 874 but not below 780, so the level is 2. A width
    // equal to a limit does not fold.
    const float d = available - pitch;
    if (std::isfinite(d)) {
        const float limits[5] = {
            limit_74(23.0f + n, pitch),  limit_74(20.0f + n, pitch),  limit_100(17.0f + n, pitch),
            limit_100(16.0f + n, pitch), limit_100(14.0f + n, pitch),
        };
        while (out.fold_level < 5 && d < limits[out.fold_level]) ++out.fold_level;
    }
    out.narrowest = left + limit_100(9.0f + n, pitch);
    out.full = left + limit_74(23.0f + n, pitch);
    return out;
}

bool is_selection_tool(ActiveTool t) {
    switch (t) {
        case ActiveTool::ArrowSelected:
        case ActiveTool::TextBoxSelected:
        case ActiveTool::EditText:
        case ActiveTool::CircleSelected:
        case ActiveTool::OverlaySelected: return true;
        default: return false;
    }
}

bool toolbar_enabled(ActiveTool t, bool dialog_open, bool read_only) {
    return (t == ActiveTool::None || is_selection_tool(t)) && !dialog_open && !read_only;
}

OffsetFlash offset_flash(std::optional<double> started, double now) {
    OffsetFlash f;
    if (!started) return f;
    // Red until 0.12 s, normal until 0.24 s, red again until 0.64 s, then finished. Repaints are
    // requested throughout, as the phases would otherwise wait for input.
    const double t = now - *started;
    if (t >= 0.64) {
        f.finished = true;
        return f;
    }
    f.on = t < 0.12 || t >= 0.24;
    f.repaint = true;
    return f;
}

}  // namespace ui::toolbar
