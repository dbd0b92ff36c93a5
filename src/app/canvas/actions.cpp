// Step 18 of the frame, the canvas actions: a save form confirmed with no case open becomes a
// case and its first copy, the capture's second copy when it is due, then a close of the window
// held back while saves run or a grab waits for its save. A recording start that waits for saves
// is retried by the recording control itself (App::update_recording, end of frame).

#include "app/app.hpp"

namespace app {

void App::run_canvas_actions(Frame& f) {
    run_form_save(f);
    take_second_copy(f);
    run_close_guard(f);
}

}  // namespace app
