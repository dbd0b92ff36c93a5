#pragma once
// What one frame takes from the toolkit besides the host's FrameContext: the input time and
// step, the canvas's view of pointer and keyboard, the size of the main window's content and
// where the window and its monitor are. App::update reads it from ImGui and GLFW; tests build
// it directly.

#include "interaction/canvas_input_events.hpp"
#include "interaction/geometry.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace app {

struct FrameInput {
    double time = 0.0;   // input time, seconds, increasing
    double delta = 0.0;  // seconds since the previous frame
    interaction::CanvasInput canvas;
    interaction::PointF viewport_size;  // the main window's content, points
    ScreenInfo screen;                  // monitor, work area and the window's place on the screen
    bool window_minimized = false;
};

}  // namespace app
