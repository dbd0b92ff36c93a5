#pragma once
// Inserting the default vertical markers through the engine configuration dialog, as the
// application's frame runs it after the dialogs were shown:
//
//   1. the dialog's accepted configuration is stored in the drawing and the engine animation is
//      prepared for it;
//   2. when that preparation ends (with or without an animation), or after kPreparationTimeout
//      when it never reports, one undo snapshot is pushed, the 0° and 720° markers and the
//      per-cylinder markers are set and the 0° marker is handed to the pointer;
//   3. closing the dialog while choosing drops the insertion.
//
// Undo right after the insertion brings back the markers as they were before it and keeps the
// new configuration: the snapshot is pushed after the configuration was stored.

#include <cstdint>
#include <optional>
#include <string>

#include "elements/drawing.hpp"
#include "interaction/geometry.hpp"
#include "interaction/undo_history.hpp"
#include "ui/animation/engine_animation_preparation.hpp"
#include "ui/templates/engine_config_dialog.hpp"
#include "ui/templates/follow_up.hpp"

namespace ui {

// Seconds the busy view waits for the animation preparation before it places the markers anyway.
inline constexpr double kPreparationTimeout = 15.0;

// What the dialog hands over: the preset and the transducer cylinder picked with it.
struct EngineConfigResult {
    elements::EngineConfiguration config;
    uint32_t transducer_cylinder = 1;
};

// Takes the dialog's result out of it, leaving none.
[[nodiscard]] std::optional<EngineConfigResult> take_engine_config_result(EngineConfigDialog& d);

// The drawing's transducer cylinder for a result: 1 for 0, else at most the configuration's
// cylinder count (taken as at least 1).
[[nodiscard]] uint32_t transducer_cylinder_for(const EngineConfigResult& r);

// Stores the configuration and the transducer cylinder in the drawing.
void apply_engine_config_result(elements::DrawingState& drawing, const EngineConfigResult& result);

// The status line for a configuration confirmed outside an insertion (not translated).
[[nodiscard]] std::string engine_config_status(const elements::EngineConfiguration& config);

// The end markers of a fresh insertion on a canvas `canvas_width` points wide: 0° at 200, 720° at
// three quarters of the width (truncated, saturated); vertical, solid, degrees 0, not highlighted.
[[nodiscard]] elements::Marker default_zero_degree_marker();
[[nodiscard]] elements::Marker default_720_degree_marker(float canvas_width);

// Sets both end markers, places the per-cylinder markers for `engine` (when there is one) and
// highlights the 0° marker. Leaves the 360° offset, the added markers and everything else.
void place_default_vertical_markers(elements::DrawingState& drawing,
                                    const std::optional<elements::EngineConfiguration>& engine,
                                    float canvas_width);

// The application's state of one insertion.
struct EngineInsertion {
    bool pending = false;                 // started from the markers menu, not yet done
    std::optional<double> waiting_since;  // the result was taken at this time: waiting

    // The markers-menu command: opens the dialog and marks the insertion pending.
    void begin(EngineConfigDialog& dialog);
};

// What one frame of the engine dialog's step leaves for the application.
struct EngineInsertionStep {
    CanvasFollowUp follow_up = CanvasFollowUp::None;  // what the canvas input does next
    std::optional<std::string> status;                 // a status line that is not a message id
};

// The application's frame step for the engine dialog, run once per frame after the dialogs were
// shown. `current_engine_config` is the application's copy of the configuration the animation was
// last prepared for; `now` is the frame time in seconds.
EngineInsertionStep run_engine_insertion_frame(EngineConfigDialog& dialog, EngineInsertion& insertion,
                                          elements::DrawingState& drawing, interaction::UndoHistory& history,
                                          std::optional<elements::EngineConfiguration>& current_engine_config,
                                          EngineAnimationPreparation& animation, const interaction::RectF& canvas_rect,
                                          double now);

}  // namespace ui
