#pragma once
// The dashed frame around a selected or hovered element.

#include "canvas/geometry.hpp"
#include "util/rgba8.hpp"

namespace canvas {

class CanvasPainter;

// Dashes of 6 with gaps of 4, width 1.5, along each side on its own, clockwise from the
// top-left corner; a side shorter than 0.1 is skipped.
void paint_selection_frame(CanvasPainter& painter, const Rect& r, util::Rgba8 color);

}  // namespace canvas
