#pragma once
// One push of local cases at a time in every window of the program: the push, and the queueing
// of restored cases that runs it, take a turn first, a lock of the process and a lock (flock) on
// "cases-push.lock" in the configuration folder, which every window takes after its own. Two
// windows that run the push at once (an import in one, a run of the drains in the window that
// drains) would ask the cloud every question twice and queue every case twice. A killed window
// holds nothing. Without a configuration folder (or when the lock file cannot be opened) only the
// process lock is taken, with a log line.

#include <mutex>
#include <optional>

#include "util/unique_fd.hpp"

namespace cases::sync {

inline constexpr const char* kPushLockFile = "cases-push.lock";

class PushTurn {
public:
    PushTurn(std::unique_lock<std::mutex> in_process, util::UniqueFd across_processes)
        : in_process_(std::move(in_process)), across_processes_(std::move(across_processes)) {}

private:
    std::unique_lock<std::mutex> in_process_;
    util::UniqueFd across_processes_;  // the flock's file; closing it lets go
};

enum class TurnWait : bool { No, Yes };

// The turn, held until the object goes. With TurnWait::No, nothing when a push runs now in this
// or another window: what it leaves marked, a later run takes.
[[nodiscard]] std::optional<PushTurn> take_push_turn(TurnWait wait);

}  // namespace cases::sync
