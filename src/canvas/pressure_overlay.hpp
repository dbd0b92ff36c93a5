#pragma once
// Painting of the stroke-cycle chart laid over a pressure waveform: one row per cylinder in
// firing order from the reference cylinder (bottom row), each row coloured by the four strokes
// over the 720° cycle and shifted by 720/n degrees from the row below, with a numbered label
// column, grid lines, the stroke names and a dashed frame while hovered or selected.

#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/paint_context.hpp"
#include "elements/engine.hpp"
#include "util/rgba8.hpp"

namespace canvas {

// The cylinder of each row from the bottom: the firing order rotated to start at the
// reference cylinder `pms`. Empty unless the sequence has exactly n entries, none twice, and
// 1 ≤ pms ≤ n.
[[nodiscard]] std::vector<int32_t> overlay_row_order(const elements::PressureWaveformOverlays& o);

// The number of rows painted: n, limited so that every row is at least one unit tall and the
// width of 720/n degrees at least one unit wide (an overlay read from a file may claim up to
// 2^32 cylinders).
[[nodiscard]] uint32_t overlay_painted_rows(const elements::PressureWaveformOverlays& o);

// The stroke colours, in stroke order power, exhaust, intake, compression, with the defaults
// for absent ones (alpha as stored).
[[nodiscard]] std::array<util::Rgba8, 4> overlay_stroke_colors(const elements::PressureWaveformOverlays& o);

// The filled degree ranges of one stroke in row k of n: [start, start + 180], or two ranges
// when it wraps past 720°.
struct DegreeBand {
    double from = 0.0;
    double to = 0.0;
};
[[nodiscard]] std::vector<DegreeBand> stroke_bands(uint32_t stroke, uint32_t row, uint32_t rows);

struct OverlayPaintState {
    bool hovered = false;   // the pointer is over the overlay
    bool selected = false;  // the overlay-selected tool is active
};

// Layer 3 of the canvas; nothing without an overlay or with 0 cylinders.
void paint_pressure_overlay(PaintContext& ctx, const elements::PressureWaveformOverlays& o, const Rect& paint_rect,
                            OverlayPaintState state);

}  // namespace canvas
