// The system's side of a recording start: the X11 monitor through the recorder, posix_spawn
// through the platform layer, and _exit.

#include <unistd.h>

#include <chrono>

#include "app/recording/persisted_state.hpp"
#include "app/recording/recorder_launch.hpp"
#include "platform/process.hpp"
#include "settings/settings_file.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

// A settings change saved just before the click is still written; it is small, so the wait is
// short. The limit keeps a stuck disk from holding the hand-over.
constexpr auto kSettingsSaveWait = std::chrono::seconds(2);

class SystemRecorderLaunch final : public RecorderLaunch {
public:
    std::optional<MonitorSize> primary_monitor_size() override {
        auto size = screen_recorder::primary_monitor_size();
        if (!size) return std::nullopt;
        return MonitorSize{size->first, size->second};
    }
    util::Result<std::filesystem::path> temp_dir() override { return recording_dir(); }
    util::Result<std::filesystem::path> current_exe() override { return platform::current_exe(); }
    util::Status start(const std::vector<std::string>& argv) override {
        // The handle is dropped at once: the child outlives this process, which keeps no
        // hold on it.
        auto child = platform::spawn({argv, {}});
        if (!child) return std::unexpected(std::move(child).error());
        return {};
    }
    void end_process() override {
        auto& log = util::logger("app::recording");
        if (!settings::wait_for_background_saves(kSettingsSaveWait)) {
            log.warn("a settings save was still running at the hand-over");
        }
        log.flush();
        ::_exit(0);
    }
};

}  // namespace

std::shared_ptr<RecorderLaunch> system_recorder_launch() { return std::make_shared<SystemRecorderLaunch>(); }

}  // namespace app
