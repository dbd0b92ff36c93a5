#pragma once
// Waits on the program's named worker threads (the registry of util/background_job.hpp). A test
// that needs all of a worker's effects (every request it sent has reached the fake cloud, every
// file it wrote is there) waits for the worker's thread to have ended, not for a fixed time.

#include <algorithm>
#include <string>
#include <string_view>

#include "support/deadline.hpp"
#include "util/background_job.hpp"

namespace test_support {

// Whether a registered thread whose name starts with `prefix` is running. A thread started by
// util::spawn_named counts from the moment the start returns until its last line has run.
[[nodiscard]] inline bool thread_running(std::string_view prefix) {
    return std::ranges::any_of(util::running_thread_names(),
                               [&](const std::string& name) { return name.starts_with(prefix); });
}

// Waits until no registered thread whose name starts with `prefix` runs; false when one still
// ran after `limit`.
[[nodiscard]] inline bool threads_ended(std::string_view prefix, std::chrono::steady_clock::duration limit = kPatience) {
    return wait_until([&] { return !thread_running(prefix); }, limit);
}

}  // namespace test_support
