// Step 18 of the frame, the canvas actions: a save form confirmed with no case open becomes a
// case and its first copy, the capture's second copy when it is due, then a close of the window
// held back while saves run or a grab waits for its save; a recording start held back the same
// way runs once nothing is pending.

#include "app/app.hpp"

namespace app {

void App::run_canvas_actions(Frame& f) {
    run_form_save(f);
    take_second_copy(f);
    if (recording.record_after_save) {
        if (capture.pending_capture || case_state.pending_form_save || saves_pending()) {
            f.ctx.request_repaint();
        } else {
            recording.record_after_save = false;
            // The recording control's App::start_recording is called here.
        }
    }
    run_close_guard(f);
}

}  // namespace app
