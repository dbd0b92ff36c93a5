#pragma once
// The application object run frame by frame in a GUI context without a window, with synthetic
// canvas input at a chosen pace.

#include <chrono>

#include "app/app.hpp"
#include "support/drawing_builders.hpp"
#include "support/headless_imgui.hpp"

namespace app {

using interaction::CanvasInput;
using interaction::PointF;

// An application with one arrow across (100, 200)-(300, 200), driven frame by frame.
class AppDriver {
public:
    // `size`: the main window's content, points.
    explicit AppDriver(AppInputs inputs = {}, PointF size = {1200.0f, 900.0f})
        : app(inputs), size_(size), gui_({size.x, size.y}) {
        app.canvas.drawing_state.arrows.push_back(test_support::arrow(100, 200, 300, 200));
    }

    // One frame; returns its context so a test can read the repaint request.
    FrameContext frame(CanvasInput in = {}) {
        FrameContext ctx(nullptr, start_ + std::chrono::milliseconds(16 * frames_), delta, frames_, false);
        ++frames_;
        FrameInput input;
        input.time = time_;
        input.delta = delta;
        in.time = time_;
        in.delta_time = static_cast<float>(delta);
        in.window_size = size_;
        if (!in.pointer) in.pointer = PointF{200.0f, 200.0f};
        in.primary_down = in.primary_pressed && !in.primary_released;
        input.canvas = in;
        input.viewport_size = size_;
        gui_.frame([&] { app.run_frame(ctx, input); });
        time_ += step;
        return ctx;
    }
    // Input time of the next frame.
    [[nodiscard]] double next_time() const { return time_; }

    // A click on the arrow's body.
    void click_arrow() {
        CanvasInput press;
        press.primary_pressed = true;
        frame(press);
        CanvasInput release;
        release.primary_released = true;
        frame(release);
    }

    App app;
    // Input time between frames (by default far enough apart that no two clicks make a double
    // click) and the time step a frame reports.
    double step = 0.5;
    double delta = 0.016;

private:
    PointF size_;
    test_support::HeadlessImGui gui_;
    Clock::time_point start_ = Clock::now();
    uint64_t frames_ = 0;
    double time_ = 1.0;
};

}  // namespace app
