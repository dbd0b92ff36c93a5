#pragma once
// What every painting step needs: where to paint and how wide glyphs are, and where text box
// layouts are kept between frames (none: each box is laid out as it is painted).

#include "canvas/font_face.hpp"
#include "canvas/painter.hpp"

namespace canvas {

class TextLayoutCache;

struct PaintContext {
    CanvasPainter& painter;
    const GlyphMetrics& metrics;
    TextLayoutCache* text_layouts = nullptr;
};

}  // namespace canvas
