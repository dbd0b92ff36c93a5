#pragma once
// The floating legend of the selected pressure-waveform overlay: the four stroke names in the
// colours the overlay paints them, 44 points above the overlay's top edge on the screen (never
// above the window), with the overlay colour strip as its content.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "canvas/geometry.hpp"
#include "elements/drawing.hpp"
#include "util/rgba8.hpp"

namespace app {

struct LegendRow {
    std::string text;  // the stroke's name in the current language
    util::Rgba8 color;
};

// Power, exhaust, intake, compression: the overlay's colours, or the defaults where absent.
[[nodiscard]] std::array<LegendRow, 4> stroke_cycle_legend_rows(const elements::PressureWaveformOverlays& overlay);

// The legend's top-left on the screen: the overlay's top-left through the view transform, 44
// points higher, but not above y 0.
[[nodiscard]] canvas::Vec2 stroke_cycle_legend_position(const elements::PressureWaveformOverlays& overlay,
                                                        const canvas::CanvasTransform& view);

// The legend's content: given the rows, the drawing's overlay (edited in place), the toolbar-used
// flag (set on any change) and the overlay's legend-inside value.
using OverlayColourStrip = std::function<void(std::span<const LegendRow> rows,
                                              std::optional<elements::PressureWaveformOverlays>& overlay,
                                              bool& toolbar_used, bool legend_inside)>;

// Shows the legend for one frame while the overlay is selected; its area is keyed on the
// canvas's selection generation so that it starts afresh for every new selection. Returns
// whether the pointer lies over it; false, showing nothing, when the drawing has no overlay.
bool stroke_cycle_legend(elements::DrawingState& drawing, uint32_t selection_generation, bool& toolbar_used,
                         const canvas::CanvasTransform& view, const OverlayColourStrip& strip);

}  // namespace app
