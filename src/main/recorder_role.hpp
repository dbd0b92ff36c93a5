#pragma once
// The recorder role ("--record-then-resume <state file>"): records the screen region the
// restart state names while the GUI is closed, runs the REC overlay in a process of its own,
// then writes the result into the state and becomes the GUI again in this process.
//
// Steps: load the state (its recording output must lie in the program's recording folder),
// check the recorded region against the primary monitor, start the overlay with three flag
// files, wait up to 3 s for the old GUI process to end, start the recorder, raise the ready
// flag, poll every 100 ms for the stop flag or the length limit, stop the recorder, finish
// the overlay (done flag, wait for it, remove the flags), save the state and resume the GUI.
// The overlay draws its border around the region that is actually recorded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/gui_launch.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "util/result.hpp"

namespace qrv_main {

// A started overlay process.
class OverlayChild {
public:
    virtual ~OverlayChild() = default;
    // Waits without a time limit until the process has ended.
    virtual void wait() = 0;
};

// A recording in progress.
class ActiveRecording {
public:
    virtual ~ActiveRecording() = default;
    [[nodiscard]] virtual util::Result<screen_recorder::RecordingSummary> stop() = 0;
};

// What the role uses of the system; tests give fakes.
class RecorderHost {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~RecorderHost() = default;
    [[nodiscard]] virtual util::Result<std::pair<uint32_t, uint32_t>> primary_monitor_size() = 0;
    [[nodiscard]] virtual util::Result<std::filesystem::path> current_exe() = 0;
    // The private temporary folder: flag files and the recording's output live there.
    [[nodiscard]] virtual util::Result<std::filesystem::path> temp_dir() = 0;
    [[nodiscard]] virtual util::Result<std::unique_ptr<OverlayChild>> spawn(const std::vector<std::string>& argv) = 0;
    // Waits at most `limit` for the process to end; returns at once when it cannot be opened.
    virtual void wait_for_process(uint32_t pid, std::chrono::milliseconds limit) = 0;
    [[nodiscard]] virtual util::Result<std::unique_ptr<ActiveRecording>> start_recorder(
        const screen_recorder::RecorderConfig& config) = 0;
    [[nodiscard]] virtual uint64_t unix_time_ns() = 0;
    [[nodiscard]] virtual Clock::time_point now() = 0;
    virtual void sleep(Clock::duration d) = 0;
    // Shows a failure that ends the role (stderr and the message box).
    virtual void report(std::string_view text) = 0;
    [[nodiscard]] virtual uint32_t own_pid() = 0;
};

[[nodiscard]] std::unique_ptr<RecorderHost> system_recorder_host();

inline constexpr auto kRecorderPoll = std::chrono::milliseconds(100);
inline constexpr auto kParentWait = std::chrono::milliseconds(3000);

// The overlay's command line (after the program path).
struct OverlayCommand {
    screen_recorder::CaptureRegion region;  // what is recorded
    std::filesystem::path stop_flag, done_flag, ready_flag;
    uint32_t recorder_pid = 0;
    uint64_t max_seconds = 0;
    uint32_t fps = 0;
    uint32_t monitor_width = 0;
};
[[nodiscard]] std::vector<std::string> overlay_argv(const std::string& exe, const OverlayCommand& c);

// Runs the GUI with the updated state and returns the process's exit code.
using ResumeGui = std::function<int(GuiLaunch)>;

// Returns the exit code: the resumed GUI's, or 1 after a reported failure.
[[nodiscard]] int run_recorder_role(const std::filesystem::path& state_path, RecorderHost& host,
                                    const ResumeGui& resume);

}  // namespace qrv_main
