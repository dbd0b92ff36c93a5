#pragma once
// Single-line labels of the canvas (marker values, tooth numbers, stroke names, the removal
// hint, the user-name stamp): text in the label face, laid out without wrapping and placed by
// an anchor point.

#include <string_view>

#include "canvas/font_face.hpp"
#include "canvas/geometry.hpp"
#include "canvas/rich_text_layout.hpp"
#include "util/rgba8.hpp"

namespace canvas {

class CanvasPainter;

enum class Anchor { LeftTop, LeftBottom, CenterBottom, CenterCenter };

// The label laid out with its top-left at (0, 0); a line feed still starts a new row.
[[nodiscard]] TextLayout layout_label(std::string_view text, float size, util::Rgba8 color,
                                      const GlyphMetrics& metrics);

// The top-left at which a block of `size` stands when its `anchor` point is at `at`.
[[nodiscard]] Vec2 anchored_top_left(Vec2 at, Vec2 size, Anchor anchor);

// Lays out and paints a label; returns the rectangle it covers.
Rect paint_label(CanvasPainter& painter, const GlyphMetrics& metrics, std::string_view text, float size,
                 util::Rgba8 color, Vec2 at, Anchor anchor);

}  // namespace canvas
