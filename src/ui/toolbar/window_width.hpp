#pragma once
// Keeps the main window wide enough for the toolbar: the smallest window width follows the
// row's narrowest width (never above the monitor's work area), and once after the first sizing
// a window narrower than the full row is widened and centred in the work area. A plain function
// from the frame's figures to the window commands, so that its thresholds are tested alone.

#include <optional>

#include "interaction/geometry.hpp"

namespace ui::toolbar {

// The window's minimum height that goes with every minimum width.
inline constexpr float kMinWindowHeight = 240.0f;

struct WindowWidthInputs {
    float narrowest = 0.0f;     // the row with every group folded
    float full = 0.0f;          // the row with nothing folded
    float item_spacing = 0.0f;  // horizontal item spacing of the toolbar row
    float extra = 0.0f;         // width of the lock toggle
    float left = 0.0f;          // x of the row's left edge
    float min_width_sent = 0.0f;
    bool fit_once = false;
    // The monitor's work area; none when the platform reports no monitor.
    std::optional<interaction::RectF> work_area;
    interaction::PointF content_size;  // the window's content, now
};

struct WindowWidthCommands {
    std::optional<float> min_width;  // set the minimum inner size to (this, kMinWindowHeight)
    std::optional<interaction::PointF> inner_size;
    std::optional<interaction::PointF> outer_position;
    bool fit_consumed = false;  // clear the fit-once flag
};

[[nodiscard]] WindowWidthCommands plan_window_width(const WindowWidthInputs& in);

}  // namespace ui::toolbar
