#include "main/recorder_role.hpp"

#include <string>
#include <utility>

#include "app/recording/persisted_state.hpp"
#include "main/entry.hpp"
#include "main/recording_flags.hpp"
#include "recording/recording_leftovers.hpp"
#include "screen-recorder/src/recording_params.hpp"
#include "util/fs_quiet.hpp"
#include "util/logging.hpp"

namespace qrv_main {

namespace {

constexpr std::string_view kHeading = "Quorvalen recording error:";

// Ends the overlay: the done flag makes it close; once it has, the flags go.
void finish_overlay(OverlayChild& overlay, const RecordingFlags& flags) {
    (void)raise_flag(flags.done);
    overlay.wait();
    util::remove_file_quiet(flags.stop);
    util::remove_file_quiet(flags.done);
    util::remove_file_quiet(flags.ready);
}

}  // namespace

std::vector<std::string> overlay_argv(const std::string& exe, const OverlayCommand& c) {
    const std::string region = std::to_string(c.region.x) + "," + std::to_string(c.region.y) + "," +
                               std::to_string(c.region.width) + "," + std::to_string(c.region.height);
    return {exe,
            "--overlay",
            "--region",
            region,
            "--stop-flag",
            c.stop_flag.string(),
            "--done-flag",
            c.done_flag.string(),
            "--ready-flag",
            c.ready_flag.string(),
            "--recorder-pid",
            std::to_string(c.recorder_pid),
            "--max-seconds",
            std::to_string(c.max_seconds),
            "--fps",
            std::to_string(c.fps),
            "--monitor-w",
            std::to_string(c.monitor_width)};
}

int run_recorder_role(const std::filesystem::path& state_path, RecorderHost& host, const ResumeGui& resume) {
    auto& log = util::logger("main::recorder");
    const auto fail = [&](std::string_view step, std::string_view error) {
        std::string text(kHeading);
        text += '\n';
        text += step;
        text += error;
        log.error("{}{}", step, error);
        host.report(text);
        return kExitFailure;
    };

    auto loaded = app::PersistedState::load(state_path);
    if (!loaded) return fail("load state: ", loaded.error());
    app::PersistedState state = std::move(*loaded);
    auto dir = host.temp_dir();
    if (!dir) return fail("temporary folder: ", dir.error());
    // The state names the file the recorder writes: only inside the program's own folder.
    if (auto ok = app::check_recording_paths(state, *dir); !ok) return fail("load state: ", ok.error());
    // Both files are this process's from here on, through the resumed GUI: another run's
    // start-up sweep leaves them alone.
    const recording::FileInUse state_in_use(state_path);
    const recording::FileInUse output_in_use(state.recording_params.output_path);

    const screen_recorder::RecordingParams& params = state.recording_params;
    // One region, adjusted for the encoder, for the recording and the overlay's border alike.
    const screen_recorder::RecorderConfig config = params.recorder_config();
    const screen_recorder::CaptureRegion region = params.recorded_region();

    auto monitor = host.primary_monitor_size();
    if (!monitor) return fail("primary_monitor_size: ", monitor.error());
    if (auto valid = screen_recorder::validate_region(region, monitor->first, monitor->second); !valid) {
        return fail("validate_region: ", valid.error().display());
    }

    const RecordingFlags flags = recording_flags(*dir, host.unix_time_ns());
    auto exe = host.current_exe();
    if (!exe) return fail("current_exe: ", exe.error());

    OverlayCommand command;
    command.region = region;
    command.stop_flag = flags.stop;
    command.done_flag = flags.done;
    command.ready_flag = flags.ready;
    command.recorder_pid = host.own_pid();
    command.max_seconds = params.max_seconds;
    command.fps = params.fps;
    command.monitor_width = monitor->first;
    auto overlay = host.spawn(overlay_argv(exe->string(), command));
    if (!overlay) return fail("spawn overlay: ", overlay.error());

    // The GUI that asked for the recording ends on its own; its window must be gone first.
    if (state.parent_pid != 0) host.wait_for_process(state.parent_pid, kParentWait);

    auto recording = host.start_recorder(config);
    if (!recording) {
        finish_overlay(**overlay, flags);
        return fail("Recorder::start: ", recording.error());
    }
    (void)raise_flag(flags.ready);
    log.info("recording {}x{} at {},{}", region.width, region.height, region.x, region.y);

    const auto started = host.now();
    for (;;) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(host.now() - started);
        if (flag_set(flags.stop)) break;
        if (elapsed.count() >= 0 && static_cast<uint64_t>(elapsed.count()) >= params.max_seconds) break;
        host.sleep(kRecorderPoll);
    }

    auto summary = (*recording)->stop();
    recording->reset();
    if (!summary) {
        finish_overlay(**overlay, flags);
        return fail("Recorder::stop: ", summary.error());
    }
    finish_overlay(**overlay, flags);

    state.mp4_to_open = summary->output_path;
    state.frames_written = summary->frames_written;
    GuiLaunch launch;
    if (auto saved = state.to_json(state_path); !saved) {
        // The recording is good and the state is in hand: resume with it and say what failed,
        // rather than dropping the recording.
        log.error("save state: {}", saved.error());
        launch.notices.push_back({"recording-state-save-failed", "save state: " + saved.error(), true});
    }
    launch.restart_state = std::move(state);
    return resume(std::move(launch));
}

}  // namespace qrv_main
