#pragma once
// The bottom bar under the canvas: the status line and, while a backdrop is shown, the notice
// with its close button and the button that fits the window to the backdrop's exact size; and
// the small offline notice shown when the chosen backdrop could not be fetched. They report
// clicks; the App carries out closing the image and resizing the window.

#include <string_view>
#include <vector>

#include <imgui.h>

#include "interaction/geometry.hpp"

namespace ui {

struct BottomBarView {
    std::string_view status_hint;
    bool image_backdrop = false;  // a backdrop texture is shown
    bool video_backdrop = false;  // a video plays as the backdrop
    bool canvas_locked = false;   // no close button while locked
    bool fit_enabled = false;     // fit_button_enabled()
};

struct BottomBarClicks {
    bool close_image = false;
    bool fit = false;
};

// Lays the bar out in one row inside the current window (the bottom panel).
[[nodiscard]] BottomBarClicks bottom_bar(const BottomBarView& view);

// The fit pictogram inside `min`..`max`: a window outline, its title line and a double arrow.
void draw_fit_pictogram(ImDrawList* draw, ImVec2 min, ImVec2 max, ImU32 colour);

// The part of the canvas the offline notice is centred in (screen points): from the canvas's
// left edge to its right edge, or to the capture strip where the strip lies over the canvas,
// below the toolbar and the bars; and where the template's labels are on the screen.
struct NoticeArea {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    std::vector<interaction::RectF> labels;
};

// The box "☁ Background available when you reconnect" in 12-point text, sized to its text
// (wrapped within the area when the area is narrower), centred 12 points below the top of
// `area` so that it covers neither the toolbar nor the strip, and moved down below the labels
// it would cover there.
void backdrop_offline_notice(const NoticeArea& area);

}  // namespace ui
