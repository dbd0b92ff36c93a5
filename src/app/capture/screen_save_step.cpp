// The save-screen command at the end of the frame: the toolbar's request waits 0.22 s and three
// frames before it copies the canvas, so that neither a video's bar nor the capture strip nor
// the tooltip of the button that asked for it is in the picture (while it waits no tooltip
// opens: App::run_frame). Running it copies the canvas and starts the job that asks for a file
// name and writes the picture; the job's outcome reaches the status line in a later frame.

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "resources/embedded.hpp"

namespace app {

namespace {

std::span<const std::uint8_t> caption_font() {
    const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
    return font ? font->contents : std::span<const std::uint8_t>{};
}

}  // namespace

void App::run_screen_save(Frame& f) {
    if (capture.save_screen_job) {
        if (auto outcome = capture.save_screen_job->poll()) {
            const StatusMessage status = save_screenshot_status(*outcome);
            i18n::MessageArgs args;
            if (status.error) args.set("error", *status.error);
            if (status.path) args.set("path", *status.path);
            canvas.set_hint(status.id, args);
            capture.save_screen_job.reset();
        }
    }
    const double now = f.input.time;
    if (std::exchange(capture.save_screen_requested, false)) {
        // The frame on the screen holds the pointer's tooltip over the toolbar button: even
        // with nothing else in the way the copy waits for frames drawn without it.
        capture.save_screen_request.defer(now, kSaveScreenDelay);
        f.ctx.request_repaint();
    } else if (capture.save_screen_request.pending) {
        if (capture.save_screen_request.take_if_due(now)) save_screenshot_file(f);
        f.ctx.request_repaint();
    }
}

void App::save_screenshot_file(Frame& f) {
    // The file dialog stands for a modal one: while it is open the window takes no further
    // save-screen command.
    if (capture.save_screen_job) return;
    SaveScreenInputs in;
    if (f.ctx.window() != nullptr) {
        in.content_min_x = f.input.screen.window_origin.x;
        in.content_min_y = f.input.screen.window_origin.y;
    }
    const interaction::RectF& r = canvas.canvas_rect;
    in.canvas = platform::PointRect{r.min.x, r.min.y, r.max.x, r.max.y};
    in.pixels_per_point = f.input.screen.pixels_per_point;
    in.degree_offset_360 = canvas.drawing_state.degree_offset_360;
    in.dialog = capture.file_dialog;
    in.font = caption_font();
    SaveScreenStart start = start_save_screen_action(in);
    if (start.status) canvas.set_hint(start.status->id);
    if (start.job) capture.save_screen_job = std::move(start.job);
}

}  // namespace app
