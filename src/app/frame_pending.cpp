// The frame's steps whose subsystems are not built yet: each does nothing yet; its comment says
// what it will do.

#include "app/app.hpp"

namespace app {

// Loads the toolbar icons as textures on the first frame.
void App::first_frame_setup(Frame&) {
    if (startup.first_frame_done) return;
    startup.first_frame_done = true;
}

// Shows the splash for its 3 seconds and asks for the next frame.
void App::run_splash(Frame&) {}

// Sizes the main window to 0.7 of the work area, centred, once the splash has ended.
void App::size_main_window(Frame&) {}

// Takes the main window's native handle from the host.
void App::take_window_handle(Frame&) {}

// Applies pending decorations, window placement and maximize.
void App::apply_pending_window_state(Frame&) {}

// Tries to bring the main window to the front while attempts remain.
void App::bring_to_front(Frame&) {}

// Takes the cloud clip job's result, or shows the clip-loading modal while it runs.
void App::poll_cloud_clip(Frame&) {}

// Opens a pending video as the canvas background.
void App::open_pending_video(Frame&) {}

// Deletes the file handed over with the restart state.
void App::remove_handover_file(Frame&) {}

// Shows the language prompt in its own window until the user confirms a language.
void App::show_language_prompt(Frame&) {}

// Composes the window title with the case chip and sends it when it changed.
void App::update_title(Frame&) {}

// Captures the canvas when the toolbar asked for it, now or deferred by a few frames.
void App::run_capture_command(Frame&) {}

// Turns the upload outcome flags into the status line.
void App::show_upload_status(Frame&) {}

// Runs the recording control: stops a recording at its limit, starts or stops on request.
void App::update_recording(Frame&) {}


// Lays out the bottom bar, fits the drawing to the backdrop and snapshots the selection.
void App::run_canvas_prelude(Frame&) {}

// Runs the due deferred screen actions, the deferred recording start and refused closes.
void App::run_canvas_actions(Frame&) {}

// Runs the backdrop's per-frame work, clip posters, the capture strip and consistency checks.
void App::run_canvas_upkeep(Frame&) {}

// Shows the loading overlay, the backdrop notice, the edit toolbars, the scrub toolbar and the
// automatic deselection.
void App::run_canvas_overlays(Frame&) {}

// Shows every open dialog in its own window, then the notices and the update windows.
void App::host_dialogs(Frame&) {}

// Shows the modal windows.
void App::run_modals(Frame&) {}

// Takes the storage-mode switch jobs' results.
void App::run_storage_jobs(Frame&) {}

// Enables or disables the main window while a dialog or notice is open.
void App::sync_main_window_state(Frame&) {}

// Runs the end-of-frame commands with the case operations in their middle, and takes the
// background alpha from the settings.
void App::run_end_of_frame(Frame&) {}

}  // namespace app
