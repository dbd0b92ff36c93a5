// The screen grabs of the frame. Step 12, the capture command, takes the toolbar's save-to-case
// request and copies the canvas now, or a few frames later once the capture strip, a video's
// scrub bar or the offline notice is off the screen. Step 18 takes the capture's second copy
// once the canvas has been repainted without its template and annotations. Both run before the
// canvas of the frame is painted, so each copy shows the last frame that reached the screen.

#include "app/app.hpp"
#include "settings/storage_mode.hpp"

namespace app {

CanvasGrab App::canvas_grab(const Frame& f) const {
    if (capture.grab) return capture.grab;
    std::optional<float> content_x, content_y;
    if (f.ctx.window() != nullptr) {  // without a window its place on the screen is unknown
        content_x = f.input.screen.window_origin.x;
        content_y = f.input.screen.window_origin.y;
    }
    const interaction::RectF& r = canvas.canvas_rect;
    return screen_canvas_grab(content_x, content_y, platform::PointRect{r.min.x, r.min.y, r.max.x, r.max.y},
                              f.input.screen.pixels_per_point);
}

void App::run_capture_command(Frame& f) {
    if (!capture.capture_requested && !capture.command.request.pending) return;
    CaptureCommandInputs in;
    in.now = f.input.time;
    // A choice the user made in another window since counts: they are not asked again.
    in.storage_mode_chosen = settings::case_storage_mode_now().has_value();
    in.video_background = video.background.active;
    in.strip_on_screen = capture.strip.shown;
    in.notice_on_screen = panel.offline_notice_shown;
    in.capture_pending = capture.pending_capture.has_value();
    // A marker keeps its highlight when the pointer leaves it for the toolbar: like a selection,
    // it is waited out with frames painted without it.
    in.editing_state_shown = shows_editing_state(paint_inputs(canvas)) ||
                             canvas.drawing_state.has_highlights();
    switch (capture_command_step(capture.capture_requested, capture.command, in)) {
        case CaptureCommandAction::None: return;
        case CaptureCommandAction::OpenStorageChoice: capture.storage_choice_open = true; return;
        case CaptureCommandAction::Wait: f.ctx.request_repaint(); return;
        case CaptureCommandAction::CaptureNow: break;
    }
    // A stored picture as the backdrop: the capture is the canvas as shown, and its background a
    // copy of the stored picture made by its own job instead of a second screen copy.
    CaptureActionResult r;
    if (const auto& key = panel.background.requested(); key && case_state.current_case) {
        auto image = canvas_grab(f)(canvas.drawing_state.degree_offset_360);
        const bool grabbed = image.has_value();
        SaveRequest request{.screenshot = std::move(image), .updated = true, .first_vector_capture = true};
        request.reserve_background = grabbed;
        if (auto ids = save_to_case(std::move(request)); ids && !ids->background_media_id.empty()) {
            start_backdrop_copy(*ids, *key);
        }
        if (!grabbed) r.status_hint = "capture-image-failed";
    } else {
        r = capture_canvas(*capture.cases, capture.pending_capture, canvas_grab(f), canvas.drawing_state.degree_offset_360,
                           f.input.time);
    }
    if (r.open_save_form) capture.save_form_requested = true;
    if (r.status_hint) canvas.set_hint(*r.status_hint);
    if (capture.pending_capture) panel.capture_hides_overlay = true;
    // A first copy waits for its second, or a queued request now waits its turn.
    if (capture.pending_capture || capture.command.request.pending) f.ctx.request_repaint();
}

void App::take_second_copy(Frame& f) {
    if (!capture.pending_capture) return;
    if (auto hint = service_pending_capture(*capture.cases, capture.pending_capture, canvas_grab(f), f.input.time)) {
        canvas.set_hint(*hint);
    }
    // While it waits the canvas is painted without its overlay; once taken the overlay returns.
    // Either way the next frame must come without input.
    panel.capture_hides_overlay = capture.pending_capture.has_value();
    f.ctx.request_repaint();
}

bool App::screen_grab_pending() const {
    return capture.pending_capture.has_value() || capture.command.request.pending ||
           capture.save_screen_request.pending || case_state.pending_form_save.has_value();
}

}  // namespace app
