#include "cases/sync/drain_retry.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cases/sync/kick_all_drains.hpp"
#include "util/background_job.hpp"

namespace cases::sync {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct RetryState {
    std::mutex mutex;
    std::condition_variable wake;
    RetryTimings timings;
    milliseconds backoff = RetryTimings{}.first;
    std::optional<Clock::time_point> due;
    std::function<void()> run;
    // The runs for work drains kept for a reason of its own, apart from the cloud's: one per
    // drain that asked, all at the one time.
    milliseconds kept_backoff = RetryTimings{}.first;
    std::optional<Clock::time_point> kept_due;
    std::map<std::string, std::function<void()>, std::less<>> kept_runs;
    // The runs asked for a time of their own, by drain.
    struct TimedRun {
        Clock::time_point due;
        std::function<void()> run;
    };
    std::map<std::string, TimedRun, std::less<>> timed_runs;
    bool thread_started = false;
};

std::atomic<std::uint64_t> g_retry_mark{0};
// Whether `due` holds a time, for readers that must not wait for the state's lock.
std::atomic<bool> g_armed{false};

// Never destroyed: the timer thread is detached and may outlive the other statics.
RetryState& state() {
    static auto* s = new RetryState;
    return *s;
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The timed runs that are due by `now`, taken out of the state. Under the state's lock.
std::vector<std::function<void()>> take_due_timed_runs(RetryState& s, Clock::time_point now) {
    std::vector<std::function<void()>> due;
    for (auto it = s.timed_runs.begin(); it != s.timed_runs.end();) {
        if (it->second.due > now) {
            ++it;
            continue;
        }
        due.push_back(std::move(it->second.run));
        it = s.timed_runs.erase(it);
    }
    return due;
}

void timer_loop() {
    RetryState& s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        std::optional<Clock::time_point> timed;
        for (const auto& [drain, t] : s.timed_runs) timed = earliest(timed, t.due);
        const std::optional<Clock::time_point> next = earliest(earliest(s.due, s.kept_due), timed);
        if (!next) {
            s.wake.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < *next) {
            s.wake.wait_until(lock, *next);
            continue;  // the deadline may have moved meanwhile
        }
        if (timed && *timed <= now) {
            const auto runs = take_due_timed_runs(s, now);
            lock.unlock();
            for (const auto& run : runs) {
                if (run) run();  // work still waiting asks for its next run
            }
            lock.lock();
            continue;
        }
        if (!s.due || (s.kept_due && *s.due > *s.kept_due)) {
            s.kept_due.reset();
            s.kept_backoff = std::min(s.kept_backoff * 2, s.timings.max);
            const auto runs = std::exchange(s.kept_runs, {});
            lock.unlock();
            for (const auto& [drain, run] : runs) {
                if (run) run();  // work still kept arms the next run
            }
            lock.lock();
            continue;
        }
        s.due.reset();
        g_armed.store(false);
        s.backoff = std::min(s.backoff * 2, s.timings.max);
        const std::function<void()> run = s.run ? s.run : std::function<void()>(kick_all_drains);
        lock.unlock();
        g_retry_mark.fetch_add(1);
        run();  // a call that fails again arms the next run
        lock.lock();
    }
}

// Starts the timer thread once; false when it could not start. Under the state's lock.
bool timer_started(RetryState& s) {
    if (s.thread_started) return true;
    std::thread t = util::spawn_named("cases-drain-retry", timer_loop);
    if (!t.joinable()) return false;
    t.detach();
    s.thread_started = true;
    return true;
}

}  // namespace

void note_cloud_away(milliseconds not_before) {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    const Clock::time_point now = Clock::now();
    const Clock::time_point earliest = now + not_before;
    if (s.due) {
        if (*s.due >= earliest) return;
        s.due = earliest;
    } else {
        s.due = now + std::max(s.backoff, not_before);
        g_armed.store(true);
    }
    if (!timer_started(s)) {
        s.due.reset();  // the next failure tries again
        g_armed.store(false);
        return;
    }
    s.wake.notify_all();
}

void retry_kept_work(std::string_view drain, std::function<void()> run) {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.kept_runs.insert_or_assign(std::string(drain), std::move(run));
    if (s.kept_due) return;
    s.kept_due = Clock::now() + s.kept_backoff;
    if (!timer_started(s)) {
        s.kept_due.reset();  // the next pass that keeps such work tries again
        s.kept_runs.clear();
        return;
    }
    s.wake.notify_all();
}

void run_drain_at(std::string_view drain, Clock::time_point due, std::function<void()> run) {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    auto [it, added] = s.timed_runs.try_emplace(std::string(drain), RetryState::TimedRun{due, run});
    if (!added) {
        it->second.due = std::min(it->second.due, due);
        it->second.run = std::move(run);
    }
    if (!timer_started(s)) {
        s.timed_runs.erase(it);  // the next pass that finds the work waiting asks again
        return;
    }
    s.wake.notify_all();
}

void kept_work_cleared() {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.kept_backoff = s.timings.first;
}

void reset_retry_backoff() {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.backoff = s.timings.first;
    g_retry_mark.fetch_add(1);
}

std::uint64_t cloud_retry_mark() { return g_retry_mark.load(); }

bool retry_armed() { return g_armed.load(); }

std::optional<milliseconds> retry_due_in() {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.due) return std::nullopt;
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(*s.due - Clock::now()));
}

milliseconds retry_backoff() {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    return s.backoff;
}

void set_retry_timings(RetryTimings timings) {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.timings = timings;
    s.backoff = timings.first;
    s.kept_backoff = timings.first;
    // An armed run of kept work waits no longer than the new first back-off.
    if (s.kept_due && *s.kept_due > Clock::now() + timings.first) {
        s.kept_due = Clock::now() + timings.first;
        s.wake.notify_all();
    }
}

void set_retry_run(std::function<void()> run) {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.run = std::move(run);
}

void disarm_retry() {
    RetryState& s = state();
    std::lock_guard lock(s.mutex);
    s.due.reset();
    g_armed.store(false);
    s.kept_due.reset();
    s.kept_runs.clear();
    s.timed_runs.clear();
    s.wake.notify_all();
}

}  // namespace cases::sync
