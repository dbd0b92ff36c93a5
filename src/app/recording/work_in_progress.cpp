// The GUI's work in progress as a restart state, shared by the hand-overs that end this
// process and start the program again: the recording start and the relaunch after an update.

#include <unistd.h>

#include "app/app.hpp"

namespace app {

RecordingWindow App::current_window(Frame& f) const {
    return recording.window ? recording.window() : read_recording_window(f.ctx.window(), f.input.screen.pixels_per_point);
}

PersistedState App::work_in_progress(const RecordingWindow& window) const {
    PersistedState state;
    state.drawing_state = canvas.drawing_state.clone();
    state.current_engine_config = dialogs.applied_engine_config;
    state.window_pos = window.outer_pos;
    state.window_size = window.inner_size;
    state.window_maximized = window.maximized;
    state.window_placement = window.placement;
    if (shell.min_window_width > 0.0f) state.min_window_width = shell.min_window_width;
    state.parent_pid = static_cast<uint32_t>(::getpid());
    state.current_case = case_state.current_case;
    state.drawing_saved = case_state.saved_drawing_hash == canvas.drawing_state.content_hash();
    return state;
}

}  // namespace app
