#pragma once
// What every painting step needs: where to paint and how wide glyphs are.

#include "canvas/font_face.hpp"
#include "canvas/painter.hpp"

namespace canvas {

struct PaintContext {
    CanvasPainter& painter;
    const GlyphMetrics& metrics;
};

}  // namespace canvas
