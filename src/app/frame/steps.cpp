/*
 * Holds the order of a frame and nothing else. Each condition is asked only when its turn comes,
 * so the steps before it have already run.
 */
#include "app/frame/steps.hpp"

namespace app {

void run_frame_steps(FrameSteps& s, Frame& f) {
    s.first_frame_setup(f);
    if (s.splash_active()) {
        s.run_splash(f);
        return;
    }
    s.size_main_window(f);
    s.take_window_handle(f);
    s.apply_pending_window_state(f);
    s.bring_to_front(f);
    s.poll_cloud_clip(f);
    s.open_pending_video(f);
    s.remove_handover_file(f);
    // The window steps and the handover file are dealt with by now; the title, panels and dialogs
    // wait for the prompt.
    if (s.language_prompt_waiting()) {
        s.show_language_prompt(f);
        return;
    }
    s.update_title(f);
    s.run_capture_command(f);
    s.show_upload_status(f);
    if (s.recording_active()) {
        // Canvas, dialogs and the end-of-frame step do not run during a recording.
        s.update_recording(f);
        return;
    }
    s.run_top_bar_jobs(f);
    s.run_top_panels(f);
    s.run_canvas_prelude(f);
    s.run_canvas_actions(f);
    s.run_canvas_upkeep(f);
    s.central_panel(f);
    s.run_canvas_overlays(f);
    s.host_dialogs(f);
    s.run_modals(f);
    s.run_storage_jobs(f);
    s.sync_main_window_state(f);
    s.run_end_of_frame(f);
}

}  // namespace app
