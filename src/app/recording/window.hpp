#pragma once
// Where the main window is when a recording starts: what the start needs to find the canvas
// on the screen and to put the window back in the same place afterwards.

#include <array>
#include <optional>

#include "app/recording/persisted_state.hpp"
#include "interaction/geometry.hpp"

struct GLFWwindow;

namespace app {

struct RecordingWindow {
    // The top-left corner of the content area on the screen, in points; none while the window
    // system has not told where the window is.
    std::optional<interaction::PointF> inner_min;
    float pixels_per_point = 1.0f;
    std::optional<std::array<float, 2>> outer_pos;   // the frame's top-left corner, points
    std::optional<std::array<float, 2>> inner_size;  // the content area's size, points
    bool maximized = false;
    std::optional<WindowPlacementSnapshot> placement;
};

// Reads it from the window system; without a window every place is unknown.
[[nodiscard]] RecordingWindow read_recording_window(GLFWwindow* window, float pixels_per_point);

}  // namespace app
