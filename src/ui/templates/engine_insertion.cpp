/*
 * Carries an accepted engine configuration from the dialog into the drawing and, during an
 * insertion, holds back the default vertical markers until the engine animation's preparation ends
 * or times out. run_engine_insertion_frame drives this: it takes the result, stores it, starts the
 * preparation and notes the time, then places the markers in that frame or a later one.
 * EngineInsertion carries the state between frames and is replaced by a fresh value as soon as the
 * markers are placed or the dialog is found closed. A result that arrives with no insertion
 * pending yields a status text instead of markers.
 */
#include "ui/templates/engine_insertion.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "util/saturate.hpp"

namespace ui {

std::optional<EngineConfigResult> take_engine_config_result(EngineConfigDialog& d) {
    if (!d.result) return std::nullopt;
    EngineConfigResult r{std::move(*d.result), d.transducer_cylinder};
    // Moving the value out leaves the optional engaged, so without this reset the next frame would
    // take the result again.
    d.result.reset();
    return r;
}

uint32_t transducer_cylinder_for(const EngineConfigResult& r) {
    if (r.transducer_cylinder == 0) return 1;
    // The inner max keeps the upper bound at 1 or more, so a configuration with 0 cylinders still
    // gives 1. With 4 cylinders, a picked 6 becomes 4 and a picked 3 stays 3.
    return std::min(r.transducer_cylinder, std::max(r.config.cylinders, 1u));
}

void apply_engine_config_result(elements::DrawingState& drawing, const EngineConfigResult& result) {
    drawing.engine_config = result.config;
    drawing.transducer_cylinder = transducer_cylinder_for(result);
}

std::string engine_config_status(const elements::EngineConfiguration& config) {
    return fmt::format("Engine: {} cylinders, firing order {}", config.cylinders, config.firing_order);
}

elements::Marker default_zero_degree_marker() {
    elements::Marker m;
    m.coordinate = 200;
    m.orientation = elements::Orientation::Vertical;
    return m;
}

elements::Marker default_720_degree_marker(float canvas_width) {
    elements::Marker m = default_zero_degree_marker();
    // A canvas 1000 points wide puts this marker at 750.
    m.coordinate = util::saturating_cast<int32_t>(0.75f * canvas_width);
    return m;
}

void place_default_vertical_markers(elements::DrawingState& drawing,
                                    const std::optional<elements::EngineConfiguration>& engine,
                                    float canvas_width) {
    drawing.vertical_marker_zero_degrees = default_zero_degree_marker();
    drawing.vertical_marker_720_degrees = default_720_degree_marker(canvas_width);
    // The drawing already holds the new end markers when this runs. Without an engine the
    // per-cylinder markers stay as they were.
    if (engine) drawing.place_cylinder_markers(engine->cylinders);
    // Highlighted: it is the marker in hand until a click fixes it.
    drawing.vertical_marker_zero_degrees->highlighted = true;
}

// Resets the whole state first: a waiting_since left from an earlier insertion would make the next
// frame treat this one as already waiting, and markers could appear before the user has chosen.
void EngineInsertion::begin(EngineConfigDialog& dialog) {
    *this = EngineInsertion{};
    pending = true;
    engine_config_dialog::open(dialog);
}

EngineInsertionStep run_engine_insertion_frame(EngineConfigDialog& dialog, EngineInsertion& insertion,
                                               elements::DrawingState& drawing, interaction::UndoHistory& history,
                                               std::optional<elements::EngineConfiguration>& current_engine_config,
                                               EngineAnimationPreparation& animation,
                                               const interaction::RectF& canvas_rect, double now) {
    EngineInsertionStep step;
    if (auto result = take_engine_config_result(dialog)) {
        apply_engine_config_result(drawing, *result);
        current_engine_config = result->config;
        // Passes the bounded number just stored in the drawing, not the dialog's raw one, so
        // drawing and animation agree.
        animation.start(result->config, drawing.transducer_cylinder);
        if (insertion.pending) insertion.waiting_since = now;
        else step.status = engine_config_status(result->config);
    }

    // Closing the dialog while choosing ends the insertion without markers.
    if (insertion.pending && !dialog.open) insertion = EngineInsertion{};

    // The frame's one poll of the preparation; it must run whether or not anything waits for it.
    const bool prepared = animation.poll_finished();
    if (!insertion.pending || !insertion.waiting_since) return step;
    // A result taken at 100.0 still waits at 114.0 and is let through at 115.0, prepared or not.
    const bool timed_out = now - *insertion.waiting_since >= kPreparationTimeout;
    if (!prepared && !timed_out) return step;

    dialog.open = false;
    dialog.loading = false;
    history.push_undo(drawing);
    // The result was usually taken in an earlier frame, so the configuration comes from the
    // application's copy.
    place_default_vertical_markers(drawing, current_engine_config, canvas_rect.max.x - canvas_rect.min.x);
    insertion = EngineInsertion{};
    step.follow_up = CanvasFollowUp::PlaceZeroDegreeMarker;
    return step;
}

}  // namespace ui
