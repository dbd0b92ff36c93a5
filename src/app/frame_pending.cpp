// The frame's steps whose subsystems are not built yet: each does nothing yet; its comment says
// what it will do.

#include "app/app.hpp"
#include "app/case_loading_overlay.hpp"

namespace app {

// Takes the cloud clip job's result, or shows the clip-loading modal while it runs.
void App::poll_cloud_clip(Frame&) {}

// Opens a pending video as the canvas background.
void App::open_pending_video(Frame&) {}

// Deletes the file handed over with the restart state.
void App::remove_handover_file(Frame&) {}

// Captures the canvas when the toolbar asked for it, now or deferred by a few frames.
void App::run_capture_command(Frame&) {}

// Turns the upload outcome flags into the status line.
void App::show_upload_status(Frame&) {}

// Runs the recording control: stops a recording at its limit, starts or stops on request.
void App::update_recording(Frame&) {}


// Lays out the bottom bar, fits the drawing to the backdrop and snapshots the selection.
void App::run_canvas_prelude(Frame&) {}

// Runs the due deferred screen actions and the deferred recording start, then holds back a close
// of the window while saves run.
void App::run_canvas_actions(Frame& f) { run_close_guard(f); }

// A screen grab that waits for its save.
bool App::screen_grab_pending() const { return false; }

// Runs the backdrop's per-frame work, clip posters, the capture strip and consistency checks.
void App::run_canvas_upkeep(Frame&) {}

// Shows the loading overlay, the backdrop notice, the edit toolbars, the scrub toolbar and the
// automatic deselection. So far: the loading overlay (its spinner turns while it is up).
void App::run_canvas_overlays(Frame& f) {
    if (!panel.case_loading) return;
    show_case_loading_overlay(canvas.canvas_rect);
    f.ctx.request_repaint();
}

// Takes the storage-mode switch jobs' results.
void App::run_storage_jobs(Frame&) {}

// Runs the end-of-frame commands with the case operations in their middle, and takes the
// background alpha from the settings. So far: the template dialogs' results.
void App::run_end_of_frame(Frame& f) { apply_template_results(f); }

}  // namespace app
