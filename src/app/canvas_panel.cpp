// Step 20, the central canvas panel: the canvas is painted, then its input is handled, and the
// requests the input handler made are served.

#include <thread>

#include "app/app.hpp"
#include "settings/settings_file.hpp"
#include "util/background_job.hpp"

namespace app {

void App::central_panel(Frame& f) {
    // Until the panels are laid out, the canvas is the whole window.
    canvas.canvas_rect = {{0.0f, 0.0f}, f.input.viewport_size};
    paint_canvas();
    const interaction::CanvasFrameEnv env{.video_background_active = video.background_active};
    canvas_output = interaction::input_handler::handle_canvas_input(canvas, f.input.canvas, canvas.canvas_rect, env);
    serve_canvas_requests(f, canvas_output);
}

void App::serve_canvas_requests(Frame& f, const interaction::CanvasFrameOutput& out) {
    if (out.repaint_after) {
        f.ctx.request_repaint_after(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(*out.repaint_after)));
    }
    if (out.about_requested) dialogs.about.open = true;
    if (out.close_video) close_video_background();
    if (out.seek_video_frame) seek_video_frame(*out.seek_video_frame);
    if (out.save_settings) {
        // The file is written and synced off the UI thread; saves serialise among themselves.
        std::thread t = util::spawn_named("settings-save", [] { settings::save_settings(); });
        if (t.joinable()) t.detach();
    }
}

// Stops the video backdrop and drops its player and thumbnails.
void App::close_video_background() {}

// Posts a seek of the video backdrop's player to `frame`.
void App::seek_video_frame(uint32_t) {}

}  // namespace app
