#include "interaction/canvas_response.hpp"

#include <cmath>

namespace interaction {

namespace {

bool contains(const RectF& r, PointF p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

float round_32nd(float c) { return std::round(c * 32.0f) / 32.0f; }

}  // namespace

RectF round_to_32nds(const RectF& r) {
    return {{round_32nd(r.min.x), round_32nd(r.min.y)}, {round_32nd(r.max.x), round_32nd(r.max.y)}};
}

CanvasResponse PointerTracker::update(const CanvasInput& in, const RectF& rect) {
    CanvasResponse r;
    if (in.pointer) last_pos_ = in.pointer;
    const bool inside = in.pointer && !in.pointer_over_other_window && contains(rect, *in.pointer);
    bool captured = false;  // the canvas held the pointer for a press during this frame

    const auto release = [&] {
        if (!pressing_) return;
        captured = true;
        if (dragging_) {
            r.drag_stopped = true;
        } else if (inside) {
            r.clicked = true;
            const bool second = in.time - last_click_time_ <= kDoubleClickTime &&
                                distance(press_pos_, last_click_pos_) <= kDoubleClickMaxDistance;
            if (second) {
                r.double_clicked = true;
                last_click_time_ = -std::numeric_limits<double>::infinity();
            } else {
                last_click_time_ = in.time;
                last_click_pos_ = press_pos_;
            }
        }
        pressing_ = false;
        dragging_ = false;
    };

    // A release and a press in one frame: when the button is still down, the release ended the
    // previous press; otherwise the press came first and the release ended it.
    const bool release_first = in.primary_released && (!in.primary_pressed || in.primary_down);
    if (release_first) release();
    if (in.primary_pressed) {
        pressing_ = inside;
        dragging_ = false;
        if (inside) press_pos_ = *in.pointer;
    }
    if (pressing_) {
        captured = true;
        if (!dragging_ && in.pointer && distance(*in.pointer, press_pos_) > kDragThreshold) {
            dragging_ = true;
            r.drag_started = true;
        }
        r.dragged = dragging_;
    }
    if (in.primary_released && !release_first) release();
    // The button is up without a release event (the window lost the pointer grab): the press
    // ends here, as a drag end when it was one, never as a click.
    if (pressing_ && !in.primary_down && !in.primary_pressed) {
        captured = true;
        if (dragging_) r.drag_stopped = true;
        pressing_ = false;
        dragging_ = false;
    }

    r.press_origin = press_pos_;
    r.hovered = inside || captured;
    if (r.hovered) r.hover_pos = in.pointer ? in.pointer : last_pos_;
    return r;
}

}  // namespace interaction
