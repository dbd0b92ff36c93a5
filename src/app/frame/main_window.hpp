#pragma once
// Sizes of the main window around start-up, as pure functions over points.

#include "ui/widgets/dialog_viewport.hpp"

struct GLFWwindow;

namespace app {

// How long the splash shows, in seconds from its first frame.
inline constexpr float kSplashSeconds = 3.0f;

// The splash window's inner size for a splash image of `image_px` pixels: 64 points of margin on
// each side, at least 960 × 240.
[[nodiscard]] ImVec2 splash_inner_size(ImVec2 image_px);

// The main window after the splash: 0.7 of the work area, centred in it. Returns the inner size
// and the outer position.
struct WindowRect {
    ImVec2 position;
    ImVec2 size;
};
[[nodiscard]] WindowRect main_window_rect(const WorkArea& wa);

// Window commands in points, converted with the GUI's pixels per point: the content area's
// size, and the content area's top-left corner on the screen.
void set_window_inner_size(GLFWwindow* w, ImVec2 size, float pixels_per_point);
void set_window_content_position(GLFWwindow* w, ImVec2 pos, float pixels_per_point);

}  // namespace app
