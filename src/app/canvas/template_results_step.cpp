// The template dialogs' results reaching the drawing, once per frame after the dialogs were
// shown: the pressure-waveform overlay, the reluctor-wheel tooth markers and the engine
// configuration with its default vertical markers. Each is one undoable step; what the canvas
// input does next (a marker to place) follows from it.

#include "app/app.hpp"
#include "ui/templates/results.hpp"

namespace app {

void App::apply_template_results(Frame& f) {
    const interaction::RectF& rect = canvas.canvas_rect;
    DialogStates& d = dialogs;
    follow_up(ui::take_cylinders_result(d.cylinders, canvas.drawing_state, canvas.history, rect));
    follow_up(ui::take_reluctor_wheel_result(d.reluctor_wheel, canvas.drawing_state, canvas.history, rect));
    const ui::EngineInsertionStep engine =
        ui::run_engine_insertion_frame(d.engine_config, d.engine_insertion, canvas.drawing_state, canvas.history,
                                       d.applied_engine_config, *d.engine_animation, rect, f.input.time);
    if (engine.status) canvas.status_hint = *engine.status;
    follow_up(engine.follow_up);
}

void App::follow_up(ui::CanvasFollowUp next) {
    interaction::CanvasInputState& in = canvas.canvas_input;
    switch (next) {
        case ui::CanvasFollowUp::None: return;
        case ui::CanvasFollowUp::Idle: canvas.active_tool = interaction::ActiveTool::None; return;
        case ui::CanvasFollowUp::PlaceZeroDegreeMarker:
            in.active_marker = {interaction::MarkerKind::VerticalZero, 0};
            canvas.active_tool = interaction::ActiveTool::PlaceMarker;
            break;
        case ui::CanvasFollowUp::PlaceFirstReluctorTooth:
            in.reluctor_marker = 0;
            canvas.active_tool = interaction::ActiveTool::PlaceReluctorMarker;
            break;
    }
    canvas.set_hint(ui::follow_up_hint(next));
}

}  // namespace app
