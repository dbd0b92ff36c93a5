#pragma once
// Runs of all drains that no user action starts, while the cloud is away. A drain call that
// finds the cloud away (no connection, a 5xx answer, a request to slow down) arms one run after
// a back-off: 15 s at first, doubled each time the timer starts a run, at most 10 min. A call
// that gets through, newly queued work and a network change start the back-off over. A wait the
// server asked for (HTTP 429) pushes the run past its end.
//
// Only a failed call (or queued work a drain kept back, or work that waits for a time, below)
// arms the timer, and a call is made only for queued work: with empty outboxes nothing is armed and the timer thread
// ("cases-drain-retry", started on first use) sleeps on a condition variable without a deadline,
// so the idle program does no work.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace cases::sync {

struct RetryTimings {
    std::chrono::milliseconds first{15'000};
    std::chrono::milliseconds max{600'000};
};

// Arms the run when none is armed; `not_before` is a wait the server asked for, which moves an
// armed run later when it ends after it.
void note_cloud_away(std::chrono::milliseconds not_before = std::chrono::milliseconds(0));

// The next armed run waits the first back-off again (an armed run keeps its time).
void reset_retry_backoff();

// A count that grows whenever the cloud is worth trying again: the timer starts a run, or the
// back-off starts over (a call got through, a network change). Readers that stopped calling the
// cloud after a failure compare it with the value they saw then.
[[nodiscard]] std::uint64_t cloud_retry_mark();

// A run is armed: a call found the cloud away and its back-off has not run out yet. It never
// waits for a lock, so the frame may ask it.
[[nodiscard]] bool retry_armed();
// How long until the armed run; nullopt when none is armed.
[[nodiscard]] std::optional<std::chrono::milliseconds> retry_due_in();
// The wait the next arming uses.
[[nodiscard]] std::chrono::milliseconds retry_backoff();

// Work a drain kept for a reason that says nothing of the cloud as a whole: it could not read it
// from the disk now (a permission, too many open files, an input-output error), or one vehicle's
// detail failed and only the edits that need it wait. The drain asks for a later run of its own,
// `run`, under its name `drain`, which the same timer starts after a wait of its own (the first
// back-off at first, doubled at each such run, at most the longest); each drain that asked
// meanwhile gets its run once, however often it asked. Nothing here counts as the cloud being
// away.
void retry_kept_work(std::string_view drain, std::function<void()> run);
// A drain kept nothing back in its last pass: the next wait for kept work is the first back-off.
void kept_work_cleared();

// Work that waits for a time rather than for the cloud (a deletion that waits until the cloud can
// no longer store an upload that got no answer): a run of `run` under the name `drain` at `due`,
// or at the time already set for that name when it is earlier (the run asks again for what
// still waits then). The same timer starts it; nothing here counts as the cloud being away.
void run_drain_at(std::string_view drain, std::chrono::steady_clock::time_point due, std::function<void()> run);

// Tests: other timings (both back-offs start over, and an armed run of kept work waits no
// longer than the new first back-off), another run in place of the run of all
// drains (an empty function restores it), and disarming (every run, the timed ones too).
void set_retry_timings(RetryTimings timings);
void set_retry_run(std::function<void()> run);
void disarm_retry();

}  // namespace cases::sync
