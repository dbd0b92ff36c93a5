#pragma once
// The canvas as one interactive rectangle with click and drag sense: from the raw pointer input
// of each frame, PointerTracker derives what the rectangle saw (hovered, clicked, double
// clicked, drag started, dragged, drag stopped), keeping the press between frames.
//
// A press becomes a drag once the pointer moves more than 6 points from where it went down;
// a release before that is a click. Two clicks within 0.3 s and 6 points make the second one a
// double click. While a drag that began on the canvas lasts, the canvas keeps the pointer (it
// counts as hovered even outside its rectangle), so the drag always ends on the canvas.

#include <limits>
#include <optional>

#include "interaction/canvas_input_events.hpp"
#include "interaction/geometry.hpp"

namespace interaction {

inline constexpr float kDragThreshold = 6.0f;         // points
inline constexpr double kDoubleClickTime = 0.30;      // seconds
inline constexpr float kDoubleClickMaxDistance = 6.0f;  // points

struct CanvasResponse {
    bool hovered = false;
    bool clicked = false;         // primary press and release without a drag
    bool double_clicked = false;  // a click whose click count is 2
    bool drag_started = false;
    bool dragged = false;  // every frame of a drag, its first included
    bool drag_stopped = false;
    std::optional<PointF> hover_pos;  // the pointer, while hovered
    PointF press_origin;              // where the current or last press went down
};

class PointerTracker {
public:
    [[nodiscard]] CanvasResponse update(const CanvasInput& in, const RectF& rect);

    [[nodiscard]] bool dragging() const { return dragging_; }

private:
    bool pressing_ = false;  // the primary button went down on the canvas and is held
    bool dragging_ = false;
    PointF press_pos_;
    std::optional<PointF> last_pos_;
    double last_click_time_ = -std::numeric_limits<double>::infinity();
    PointF last_click_pos_;
    int click_count_ = 0;
};

// Each coordinate rounded to a multiple of 1/32 point, halves away from zero.
[[nodiscard]] RectF round_to_32nds(const RectF& r);

}  // namespace interaction
