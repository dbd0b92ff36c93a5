#pragma once
// The colour strip inside the stroke-cycle legend of the selected pressure-waveform overlay: one
// colour button per stroke, the legend-inside check box and a restore-defaults button. A picked
// colour recolours the current overlay and becomes, through the settings, the colour of every
// overlay inserted later; legend-inside affects the current overlay only.
//
// The settings change in memory as the colour changes; the file is written once per change,
// off the UI thread, when the control that made it is let go: a drag through the picker saves
// once, with its last colour.

#include <cstddef>
#include <optional>
#include <span>

#include "app/canvas/stroke_cycle_legend.hpp"
#include "elements/engine.hpp"
#include "util/rgba8.hpp"

namespace app {

// The legend's rows, in this order.
enum class StrokeEntry : size_t { Power = 0, Exhaust = 1, Intake = 2, Compression = 3 };

// A colour picked for one stroke: with an overlay, its field and the settings field of the stroke
// take it (the other three keep what they had, absent included). Saving is the strip's.
void apply_stroke_colour(std::optional<elements::PressureWaveformOverlays>& overlay, StrokeEntry entry,
                         util::Rgba8 colour);

// The legend-inside check box: the overlay's `label_inside_drawing`; the settings are untouched.
void apply_legend_inside(std::optional<elements::PressureWaveformOverlays>& overlay, bool inside);

// Restore defaults: the overlay's four colours absent and its legend inside; the four settings
// colours absent. Saving is the strip's.
void restore_overlay_defaults(std::optional<elements::PressureWaveformOverlays>& overlay);

// One frame of the strip in the current layout (the legend's content, see OverlayColourStrip).
// Sets `changed` whenever it changes anything. Once the settings have changed and no control is
// held any more, it starts their save in the background.
void overlay_colour_popup(std::span<const LegendRow> rows, std::optional<elements::PressureWaveformOverlays>& overlay,
                          bool& changed, bool legend_inside);

}  // namespace app
