// The recorder role's system side: X11 monitor size, processes through posix_spawn and pidfds,
// the screen recorder itself, clocks and the fatal report.

#include <unistd.h>

#include <thread>

#include "main/fatal_report.hpp"
#include "main/recorder_role.hpp"
#include "main/recording_flags.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

namespace qrv_main {

namespace {

// Keeps the child's handle so that wait() can reap it. The result is dropped, as finish_overlay
// removes the flag files either way.
class SpawnedOverlay final : public OverlayChild {
public:
    explicit SpawnedOverlay(platform::ProcessHandle h) : handle_(std::move(h)) {}
    void wait() override { (void)platform::reap(handle_); }

private:
    platform::ProcessHandle handle_;
};

// Makes stopping a one-time action: stop() consumes the recorder and empties the optional, so a
// second call returns "stopped already" instead of using a moved-from object.
class RunningRecorder final : public ActiveRecording {
public:
    explicit RunningRecorder(screen_recorder::Recorder r) : recorder_(std::move(r)) {}
    util::Result<screen_recorder::RecordingSummary> stop() override {
        if (!recorder_) return util::fail("stopped already");
        auto summary = std::move(*recorder_).stop();
        // Emptied before the result is examined, so a failed stop cannot be repeated either.
        recorder_.reset();
        if (!summary) return std::unexpected(summary.error().display());
        return std::move(*summary);
    }

private:
    std::optional<screen_recorder::Recorder> recorder_;
};

// Adapts the recorder and platform calls to the string errors of RecorderHost: screen_recorder
// errors are converted with display(), platform errors are passed on as they are.
class SystemRecorderHost final : public RecorderHost {
public:
    util::Result<std::pair<uint32_t, uint32_t>> primary_monitor_size() override {
        auto size = screen_recorder::primary_monitor_size();
        if (!size) return std::unexpected(size.error().display());
        return *size;
    }
    util::Result<std::filesystem::path> current_exe() override { return platform::current_exe(); }
    util::Result<std::filesystem::path> temp_dir() override { return platform::private_temp_dir(); }
    util::Result<std::unique_ptr<OverlayChild>> spawn(const std::vector<std::string>& argv) override {
        // The empty second list means no environment overrides; renderer_fallback fills the same
        // place with its own.
        auto child = platform::spawn({argv, {}});
        if (!child) return std::unexpected(child.error());
        return std::make_unique<SpawnedOverlay>(std::move(*child));
    }
    void wait_for_process(uint32_t pid, std::chrono::milliseconds limit) override {
        // Keeps the cast to pid_t from producing a negative number; such a pid, like 0, means
        // there is nothing to wait for.
        if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return;
        auto process = platform::open_process(static_cast<pid_t>(pid));
        // The outcome is dropped, so the caller carries on in the same way whether the process
        // ended or the limit ran out.
        if (process) (void)platform::wait_for(*process, limit);
    }
    util::Result<std::unique_ptr<ActiveRecording>> start_recorder(const screen_recorder::RecorderConfig& c) override {
        auto recorder = screen_recorder::Recorder::start(c);
        if (!recorder) return std::unexpected(recorder.error().display());
        return std::make_unique<RunningRecorder>(std::move(*recorder));
    }
    // The qualification is needed: a plain unix_time_ns() would find this member and call itself
    // without end.
    uint64_t unix_time_ns() override { return qrv_main::unix_time_ns(); }
    Clock::time_point now() override { return Clock::now(); }
    void sleep(Clock::duration d) override { std::this_thread::sleep_for(d); }
    void report(std::string_view text) override { show_fatal_error(text); }
    uint32_t own_pid() override { return static_cast<uint32_t>(::getpid()); }
};

}  // namespace

std::unique_ptr<RecorderHost> system_recorder_host() { return std::make_unique<SystemRecorderHost>(); }

}  // namespace qrv_main
