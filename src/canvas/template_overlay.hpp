#pragma once
// Painting of the engine-timing template: the marker lines with the transducer's zero-pressure
// line, the degree, voltage and pressure labels, and the reluctor-wheel ticks with their tooth
// numbers. In drawing coordinates, against the canvas paint rect R.

#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/paint_context.hpp"
#include "elements/drawing.hpp"
#include "settings/settings.hpp"

namespace canvas {

enum class RulerColor { Primary, Secondary };
enum class ReluctorKind { EndTooth, Intermediate };

// One marker line across R: width 3 when highlighted, else 1.5; dashed ones in dashes of 8
// every 16.
void paint_marker_line(PaintContext& ctx, const elements::Marker& m, util::Rgba8 color, const Rect& r);

// The label of one marker showing `value` (degrees or pressure), placed and coloured by the
// list the marker belongs to; returns the rectangle it covers.
Rect paint_marker_label(PaintContext& ctx, const elements::Marker& m, double value, const elements::DrawingState& d,
                        const settings::Settings& s);

// Layer 1: every marker line, then the transducer zero line.
void paint_template_lines(PaintContext& ctx, const elements::DrawingState& d, const settings::Settings& s,
                          const Rect& r);
// Layer 2: the marker labels and the pressure labels; returns the rectangles they cover.
std::vector<Rect> paint_template_labels(PaintContext& ctx, const elements::DrawingState& d,
                                        const settings::Settings& s);

void paint_reluctor_marker(PaintContext& ctx, const elements::ReluctorWheelMarker& m, ReluctorKind kind,
                           const elements::DrawingState& d, const settings::Settings& s);
// Layer 7: first tooth, last tooth, then the intermediate ticks.
void paint_reluctor_markers(PaintContext& ctx, const elements::DrawingState& d, const settings::Settings& s);

}  // namespace canvas
