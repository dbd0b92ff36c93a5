#pragma once
// Layout pieces shared by the template dialogs: the two-column grid of labels and controls, the
// body measured so that the window can be fitted to it, and the busy spinner.

#include <imgui.h>

#include <functional>

namespace ui {

// A two-column grid with 10 points between the columns and 6 between the rows; a row is
// `grid_label` followed by one control. The grid is as wide as its columns, so that measuring
// the body measures what it shows. Call end_grid only when begin_grid returned true.
bool begin_grid(const char* id);
void end_grid();
// Starts a row with its label in the left column and moves to the right column.
void grid_label(const char* text);

// Sets the current window's inner size (below the title bar) to `content` plus `extra`, about
// the window's centre, when `fit` is set; afterwards again in every frame in which the
// content's size differs from the size last fitted to (the grid settles its columns a frame
// after it first shows, an error line comes or goes, the cylinder count adds fields), so that
// nothing of the body is cut off.
void fit_window_to_content(ImVec2 content, ImVec2 extra, bool fit = true);

// Runs `body` in a frame that fills the window's content area with `margin` points inside its
// left and right (x) and top and bottom (y) edges, measured from the window's edges.
void framed_content(const char* id, ImVec2 margin, const std::function<void()>& body);

// The font scale at which the interface font draws at `points`.
[[nodiscard]] float font_scale_for(float points);

// A turning arc of the given radius; its angle follows the toolkit's clock, so the caller keeps
// repainting while it is shown.
void spinner(float radius);

}  // namespace ui
