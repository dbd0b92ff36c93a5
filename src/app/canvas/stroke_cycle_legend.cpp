/*
 * Places a small toolbar area by a pressure-waveform overlay and lets a callback fill it. Rows and
 * position are worked out afresh from the overlay on every call, and the callback edits that same
 * overlay in place.
 */
#include "app/canvas/stroke_cycle_legend.hpp"

#include <fmt/format.h>

#include "canvas/pressure_overlay.hpp"
#include "i18n/messages.hpp"
#include "ui/edit_toolbars/shared.hpp"

namespace app {

std::array<LegendRow, 4> stroke_cycle_legend_rows(const elements::PressureWaveformOverlays& overlay) {
    // Row i pairs ids[i] with colors[i], so this order must match that of overlay_stroke_colors;
    // reordering one alone would mislabel the colours.
    static constexpr std::array<const char*, 4> ids{"stroke-cycle-power", "stroke-cycle-exhaust", "stroke-cycle-intake",
                                                    "stroke-cycle-compression"};
    const auto colors = canvas::overlay_stroke_colors(overlay);
    std::array<LegendRow, 4> rows;
    for (size_t i = 0; i < 4; ++i) rows[i] = {i18n::messages::tr_display(ids[i]), colors[i]};
    return rows;
}

canvas::Vec2 stroke_cycle_legend_position(const elements::PressureWaveformOverlays& overlay,
                                          const canvas::CanvasTransform& view) {
    return ui::toolbar_position({static_cast<float>(overlay.x), static_cast<float>(overlay.y)}, 44.0f, view);
}

bool stroke_cycle_legend(elements::DrawingState& drawing, uint32_t selection_generation, bool& toolbar_used,
                         const canvas::CanvasTransform& view, const OverlayColourStrip& strip) {
    if (!drawing.pressure_waveform) return false;
    const canvas::Vec2 pos = stroke_cycle_legend_position(*drawing.pressure_waveform, view);
    // Rows and the inside flag are copies taken before the strip runs, so its edits reach them on
    // the next call.
    const auto rows = stroke_cycle_legend_rows(*drawing.pressure_waveform);
    const bool legend_inside = drawing.pressure_waveform->label_inside_drawing;
    if (ui::begin_toolbar_area(fmt::format("##stroke-cycle-legend-{}", selection_generation), pos) && strip) {
        strip(rows, drawing.pressure_waveform, toolbar_used, legend_inside);
    }
    // Runs even when begin_toolbar_area returned false or strip is empty, so each begin gets its
    // end.
    return ui::end_toolbar_area();
}

}  // namespace app
