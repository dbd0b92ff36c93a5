#pragma once
// The hand-over to a freshly installed program. The new program is started and watched until
// it shows that it has started, which it does by removing the kept previous program beside
// the executable once its first frame is on the screen (tidy_beside_executable). A new program
// that cannot be started, ends first, or does not start within the time limit is stopped and
// the previous program is put back, so that the next start runs the version that worked.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace updater {

struct RelaunchWatch {
    std::chrono::milliseconds poll{100};
    std::chrono::milliseconds limit{60'000};
};

// Starts `argv` (argv[0] the new program at `exe`) and waits, up to `watch.limit`, until the
// kept previous program of `exe` is gone. Success means the new program runs: the caller ends
// this process. On failure the previous program is back at `exe` (a failure to put it back
// is added to the text) and the new process, if it still runs, has been ended.
[[nodiscard]] util::Status start_new_program(const std::filesystem::path& exe, const std::vector<std::string>& argv,
                                             const RelaunchWatch& watch = {});

}  // namespace updater
