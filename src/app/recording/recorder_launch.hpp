#pragma once
// What a recording start uses of the system: the primary monitor's size, the private
// temporary folder, the running program, starting the recorder and ending this process.
// Tests give a fake that records the command line and keeps the process alive.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/start.hpp"
#include "util/result.hpp"

namespace app {

class RecorderLaunch {
public:
    virtual ~RecorderLaunch() = default;
    // None when it cannot be read.
    [[nodiscard]] virtual std::optional<MonitorSize> primary_monitor_size() = 0;
    // Where the restart state and the recording go (0700, the user's own).
    [[nodiscard]] virtual util::Result<std::filesystem::path> temp_dir() = 0;
    [[nodiscard]] virtual util::Result<std::filesystem::path> current_exe() = 0;
    // Starts a process from `argv` (never through a shell) and does not wait for it; the
    // environment and the working folder are inherited.
    [[nodiscard]] virtual util::Status start(const std::vector<std::string>& argv) = 0;
    // Ends this process at once with exit code 0: no further frame, no shutdown of the window
    // or its toolkit. The system's never returns.
    virtual void end_process() = 0;
};

[[nodiscard]] std::shared_ptr<RecorderLaunch> system_recorder_launch();

}  // namespace app
