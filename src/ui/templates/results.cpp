/*
 * Moves the confirmed results of two dialogs into the drawing and tells the caller through the
 * returned follow-up what the canvas does next. Both take functions keep the same order: leave
 * when there is no result, empty the dialog, push the undo snapshot, then change the drawing. A
 * frame without a result therefore adds nothing to the history.
 */
#include "ui/templates/results.hpp"

#include <utility>

#include "settings/store.hpp"
#include "util/saturate.hpp"

namespace ui {

void centre_overlay(elements::PressureWaveformOverlays& overlay, const interaction::RectF& canvas_rect) {
    const int32_t width = interaction::to_drawing_coord(canvas_rect.max.x - canvas_rect.min.x);
    const int32_t height = interaction::to_drawing_coord(canvas_rect.max.y - canvas_rect.min.y);
    // Only the rectangle's extents count, so its offset doesn't shift the overlay. A canvas 1000
    // wide and an overlay 600 wide give x = 200.
    overlay.x = util::saturating_sub(width, overlay.w) / 2;
    overlay.y = util::saturating_sub(height, overlay.h) / 2;
}

void colour_overlay_from_settings(elements::PressureWaveformOverlays& overlay, const settings::Settings& s) {
    overlay.color_power = s.pw_color_power;
    overlay.color_exhaust = s.pw_color_exhaust;
    overlay.color_intake = s.pw_color_intake;
    overlay.color_compression = s.pw_color_compression;
}

CanvasFollowUp take_cylinders_result(CylindersDialog& dialog, elements::DrawingState& drawing,
                                     interaction::UndoHistory& history, const interaction::RectF& canvas_rect) {
    if (!dialog.result) return CanvasFollowUp::None;
    elements::PressureWaveformOverlays overlay = std::move(*dialog.result);
    // The optional stays engaged after the move; without the reset each following frame would
    // insert the overlay again and push another snapshot.
    dialog.result.reset();
    // Must come before the drawing changes, or undo would bring back the new overlay instead of
    // the earlier one.
    history.push_undo(drawing);
    colour_overlay_from_settings(overlay, settings::get());
    centre_overlay(overlay, canvas_rect);
    drawing.pressure_waveform = std::move(overlay);
    return CanvasFollowUp::Idle;
}

void place_reluctor_wheel_markers(elements::DrawingState& drawing, const ReluctorWheelCounts& counts,
                                  const interaction::RectF& canvas_rect) {
    const int32_t right = interaction::to_drawing_coord(canvas_rect.max.x);
    const int32_t bottom = interaction::to_drawing_coord(canvas_rect.max.y);
    drawing.reluctor_wheel_first_tooth =
        elements::ReluctorWheelMarker{.x = 100, .highlighted = true, .label_offset = 0};
    // With the right edge at 1000 the last tooth stands at 880. The subtraction saturates, so
    // extreme coordinates can't overflow.
    drawing.reluctor_wheel_last_tooth =
        elements::ReluctorWheelMarker{.x = util::saturating_sub(right, 120), .highlighted = true, .label_offset = 0};
    drawing.reluctor_wheel_marker_y = util::saturating_sub(bottom, 30);
    drawing.reluctor_wheel_marker_height = 50;
    drawing.reluctor_wheel_teeth_count = counts.teeth;
    drawing.reluctor_wheel_missing_teeth_count = counts.missing_teeth;
}

CanvasFollowUp take_reluctor_wheel_result(ReluctorWheelDialog& dialog, elements::DrawingState& drawing,
                                          interaction::UndoHistory& history, const interaction::RectF& canvas_rect) {
    if (!dialog.result) return CanvasFollowUp::None;
    // Copied out first, because the reset below destroys the value in the dialog.
    const ReluctorWheelCounts counts = *dialog.result;
    dialog.result.reset();
    history.push_undo(drawing);
    place_reluctor_wheel_markers(drawing, counts, canvas_rect);
    // Both tooth markers start highlighted, but the follow-up names only the first as the one
    // being placed.
    return CanvasFollowUp::PlaceFirstReluctorTooth;
}

}  // namespace ui
