#pragma once
// Drives the canvas input handler with synthetic frames: pointer moves, presses, releases,
// clicks, drags and key presses, 16 ms apart. The canvas fills a 1000 x 800 window and maps the
// screen one to one onto the drawing unless a test sets the scale and origin.

#include <string>
#include <vector>

#include "elements/drawing.hpp"
#include "interaction/input_handler.hpp"
#include "support/drawing_builders.hpp"

namespace interaction::testing {

using test_support::arrow;
using test_support::circle;
using test_support::marker;

inline elements::TextBox text_box(int32_t x, int32_t y, int32_t width, std::string text = "hello") {
    elements::TextBox b;
    b.x = x;
    b.y = y;
    b.line_width = width;
    b.font_size = 16;
    b.text = std::move(text);
    b.layout_height = 20.0f;
    return b;
}

inline elements::PressureWaveformOverlays overlay(int32_t x, int32_t y, int32_t w, int32_t h) {
    elements::PressureWaveformOverlays o;
    o.n_cylinders = 4;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    return o;
}

class CanvasDriver {
public:
    CanvasState canvas;
    CanvasFrameEnv env;
    RectF rect{{0.0f, 0.0f}, {1000.0f, 800.0f}};
    double time = 10.0;
    CanvasFrameOutput last;

    // One frame with `in` completed by the driver's time, window and held button.
    CanvasFrameOutput frame(CanvasInput in) {
        in.time = time;
        in.delta_time = 0.016f;
        in.window_size = {1000.0f, 800.0f};
        if (!in.pointer) in.pointer = pointer_;
        pointer_ = in.pointer;
        if (in.primary_pressed) held_ = true;
        if (in.primary_released) held_ = false;
        in.primary_down = held_;
        time += 0.016;
        last = input_handler::handle_canvas_input(canvas, in, rect, env);
        return last;
    }

    CanvasFrameOutput move(float x, float y) { return frame(at(x, y)); }

    // A frame after the pointer left the window: the toolkit knows no pointer position.
    CanvasFrameOutput leave() {
        pointer_.reset();
        return frame(CanvasInput{});
    }

    CanvasFrameOutput press(float x, float y) {
        CanvasInput in = at(x, y);
        in.primary_pressed = true;
        return frame(in);
    }

    CanvasFrameOutput release(float x, float y) {
        CanvasInput in = at(x, y);
        in.primary_released = true;
        return frame(in);
    }

    // A press and a release at one point; time then passes so the next click is a new one.
    CanvasFrameOutput click(float x, float y) {
        press(x, y);
        auto out = release(x, y);
        time += 1.0;
        return out;
    }

    CanvasFrameOutput double_click(float x, float y) {
        press(x, y);
        release(x, y);
        press(x, y);
        auto out = release(x, y);
        time += 1.0;
        return out;
    }

    // Press at (x0, y0), move past the drag threshold and on to (x1, y1), release there.
    CanvasFrameOutput drag(float x0, float y0, float x1, float y1) {
        press(x0, y0);
        move(x0 + (x1 - x0) / 2.0f, y0 + (y1 - y0) / 2.0f);
        move(x1, y1);
        auto out = release(x1, y1);
        time += 1.0;
        return out;
    }

    CanvasFrameOutput key(Key k, Modifiers mods = {}) {
        CanvasInput in;
        in.modifiers = mods;
        in.events.push_back(InputEvent::press(k, mods));
        return frame(in);
    }

    CanvasFrameOutput ctrl(Key k, bool shift = false) { return key(k, {.ctrl = true, .shift = shift}); }

    elements::DrawingState& drawing() { return canvas.drawing_state; }
    CanvasInputState& state() { return canvas.canvas_input; }
    ActiveTool tool() const { return canvas.active_tool; }

private:
    CanvasInput at(float x, float y) {
        CanvasInput in;
        in.pointer = PointF{x, y};
        return in;
    }

    std::optional<PointF> pointer_;
    bool held_ = false;
};

}  // namespace interaction::testing
