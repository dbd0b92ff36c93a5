#pragma once
// The main window's panels share its content area: top panels (the toolbar and the bars) take
// rows from the top, the bottom bar a row from the bottom, and the canvas gets what remains.
// Reset at the start of every frame; the panels take their rows in frame order.

#include <algorithm>

#include "interaction/geometry.hpp"

namespace app {

class PanelLayout {
public:
    void reset(interaction::PointF size) { remaining_ = {{0.0f, 0.0f}, size}; }

    // The next row of `height` points from the top (at most what remains).
    interaction::RectF take_top(float height) {
        const float h = std::clamp(height, 0.0f, remaining_.max.y - remaining_.min.y);
        const interaction::RectF row{remaining_.min, {remaining_.max.x, remaining_.min.y + h}};
        remaining_.min.y += h;
        return row;
    }
    // The next row of `height` points from the bottom.
    interaction::RectF take_bottom(float height) {
        const float h = std::clamp(height, 0.0f, remaining_.max.y - remaining_.min.y);
        const interaction::RectF row{{remaining_.min.x, remaining_.max.y - h}, remaining_.max};
        remaining_.max.y -= h;
        return row;
    }
    // What the panels left: the canvas's rectangle.
    [[nodiscard]] const interaction::RectF& remaining() const { return remaining_; }

private:
    interaction::RectF remaining_;
};

}  // namespace app
