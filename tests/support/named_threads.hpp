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

// The threads that, once started, run as long as the process: the timer of the drains' later
// runs sleeps without a deadline when nothing is armed. They are not workers, so no wait below
// waits for them (a test after one that armed the timer would otherwise never see the workers end).
inline constexpr std::string_view kProcessLongThreads[] = {"cases-drain-retry"};

// Whether a registered worker thread whose name starts with `prefix` is running. A thread started
// by util::spawn_named counts from the moment the start returns until its last line has run.
[[nodiscard]] inline bool thread_running(std::string_view prefix) {
    return std::ranges::any_of(util::running_thread_names(), [&](const std::string& name) {
        return name.starts_with(prefix) && std::ranges::find(kProcessLongThreads, name) == std::end(kProcessLongThreads);
    });
}

// Waits until no registered thread whose name starts with `prefix` runs; false when one still
// ran after `limit`.
[[nodiscard]] inline bool threads_ended(std::string_view prefix, std::chrono::steady_clock::duration limit = kPatience) {
    return wait_until([&] { return !thread_running(prefix); }, limit);
}

}  // namespace test_support
