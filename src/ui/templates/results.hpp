#pragma once
// Taking the results of the cylinders and reluctor-wheel dialogs into the drawing, as the
// application's frame does after the dialogs were shown. Each pushes one undo snapshot before it
// changes anything, so that each insertion is one undoable step. (The engine configuration
// dialog's result is taken by engine_insertion.hpp.)

#include <cstdint>
#include <optional>

#include "elements/drawing.hpp"
#include "interaction/geometry.hpp"
#include "interaction/undo_history.hpp"
#include "settings/settings.hpp"
#include "ui/templates/cylinders_dialog.hpp"
#include "ui/templates/follow_up.hpp"
#include "ui/templates/reluctor_wheel_dialog.hpp"

namespace ui {

// The overlay's stroke colours from the settings (absent stays absent: the painter's default)
// and its position centred on a canvas of the rectangle's size:
// x = (W - w) / 2, y = (H - h) / 2, W and H the rectangle's extents truncated to integers.
void centre_overlay(elements::PressureWaveformOverlays& overlay, const interaction::RectF& canvas_rect);
void colour_overlay_from_settings(elements::PressureWaveformOverlays& overlay, const settings::Settings& s);

// The cylinders dialog's overlay, when it has one: taken out of the dialog, coloured from the
// current settings, centred and stored as the drawing's overlay, replacing any earlier one. The
// canvas input then returns to idle.
CanvasFollowUp take_cylinders_result(CylindersDialog& dialog, elements::DrawingState& drawing,
                                     interaction::UndoHistory& history, const interaction::RectF& canvas_rect);

// The first and last tooth markers and the tick geometry for a canvas rectangle and the counts;
// the intermediate tooth markers and everything else stay.
void place_reluctor_wheel_markers(elements::DrawingState& drawing, const ReluctorWheelCounts& counts,
                                  const interaction::RectF& canvas_rect);

// The reluctor-wheel dialog's counts, when it has them: taken out of the dialog and the markers
// placed; the first tooth is then the reluctor marker being placed.
CanvasFollowUp take_reluctor_wheel_result(ReluctorWheelDialog& dialog, elements::DrawingState& drawing,
                                          interaction::UndoHistory& history, const interaction::RectF& canvas_rect);

}  // namespace ui
