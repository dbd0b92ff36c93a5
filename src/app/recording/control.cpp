// The recording control: the toolbar's record request and the start of a recording. The GUI
// never records itself. A start finds the canvas on the screen, writes the drawing, the window's
// place, the open case and the request into a restart state in the private temporary folder,
// starts this program again as the recorder with that file, and ends; the recorder records and
// then runs the GUI again from the same state.
//
// A start waits while work that writes the user's data runs (a screen grab waiting for its
// save, a save job storing a capture or a video): ending the process would cut it. The wait is
// retried every frame until the work is done, without another click. Uploads are not waited
// for: what is queued stays in the outboxes and goes out from the resumed program.

#include <utility>

#include "app/app.hpp"
#include "app/recording/start.hpp"
#include "i18n/messages.hpp"
#include "interaction/clean_canvas.hpp"
#include "settings/store.hpp"
#include "util/fs_quiet.hpp"
#include "util/logging.hpp"

namespace app {

bool App::recording_waits() const {
    // The save-screen job counts until its outcome is taken, so that its message is shown and
    // never replaces the message of the start that follows.
    return screen_grab_pending() || saves_pending() || capture.save_screen_job.has_value();
}

void App::update_recording(Frame& f) {
    bool start = std::exchange(recording.record_requested, false);
    if (recording.record_when_idle) {
        // A click while the start waits changes nothing: the waiting start runs once.
        if (recording_waits()) {
            f.ctx.request_repaint();
            return;
        }
        recording.record_when_idle = false;
        start = true;
    }
    if (start) start_recording(f);
}

void App::start_recording(Frame& f) {
    auto& log = util::logger("app::recording");
    if (recording_waits()) {
        recording.record_when_idle = true;
        canvas.set_hint("recording-finishing-save");
        f.ctx.request_repaint();
        return;
    }
    // Closed even when a check below refuses the start.
    if (video.background.active) close_video_background();

    const RecordingWindow window = current_window(f);
    if (!window.inner_min) {
        canvas.status_hint = "Cannot start recording: window position unknown";
        return;
    }
    const interaction::RectF& c = canvas.canvas_rect;
    const auto rect = platform::canvas_screen_rect_unchecked(window.inner_min->x, window.inner_min->y,
                                                             {c.min.x, c.min.y, c.max.x, c.max.y},
                                                             window.pixels_per_point);
    if (!rect || rect->width == 0 || rect->height == 0) {
        canvas.status_hint = "Cannot start recording: canvas is empty";
        return;
    }
    RecorderLaunch& launch = *recording.launch;
    const auto region = clip_to_primary_monitor(*rect, launch.primary_monitor_size());
    if (!region) {
        canvas.set_hint("recording-window-offscreen");
        return;
    }

    // From here on a failure is "recording-failed" with its text; the recording's reserved
    // name is given back on every failure.
    std::optional<std::filesystem::path> output;
    const auto fail = [&](std::string_view step, const std::string& error) {
        if (output) util::remove_file_quiet(*output);
        log.error("{}: {}", step, error);
        i18n::MessageArgs args;
        args.set("error", error);
        canvas.status_hint = i18n::messages::tr_display("recording-failed", args);
    };
    auto dir = launch.temp_dir();
    if (!dir) return fail("temporary folder", dir.error());
    auto reserved = temp_recording_path(*dir);
    if (!reserved) return fail("recording file", reserved.error());
    output = *reserved;

    // The recording opens over a clean canvas with the drawing one Undo away. When the canvas is
    // clean now (a recording or clip shown over it, or a cleared drawing) and was not saved so,
    // the drawing one Undo brings back is the work: handed over, it is one Undo away after this
    // recording too, saved or not as it is now. A clean canvas that is the drawing last saved is
    // the work itself. The undo history itself does not cross the restart.
    PersistedState state = work_in_progress(window);
    if (interaction::drawing_is_empty(canvas.drawing_state) && canvas.can_undo() && !state.drawing_saved) {
        state.drawing_state = canvas.history.undo_stack().back().to_drawing();
        state.drawing_saved = case_state.saved_drawing_hash == state.drawing_state.content_hash();
    }
    state.recording_params = recording_params_for(*region, settings::get(), *output, unix_ms_now());

    auto state_path = temp_state_path(*dir);
    if (!state_path) return fail("state file", state_path.error());
    // A state file that could not be written stays; the name was ours and it holds nothing.
    if (auto saved = state.to_json(*state_path); !saved) return fail("save state", saved.error());
    auto exe = launch.current_exe();
    if (!exe) return fail("current_exe", exe.error());
    if (auto started = launch.start(recorder_argv(*exe, *state_path)); !started) {
        util::remove_file_quiet(*state_path);
        return fail("start recorder", started.error());
    }
    log.info("recording {}x{} at {},{}: handed over to the recorder", region->width, region->height, region->x,
             region->y);
    launch.end_process();
}

}  // namespace app
