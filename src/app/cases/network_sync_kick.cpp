/*
 * Turns bursts of network notifications into single delayed restarts of the cloud drains.
 * Registration, done once per process, builds a kicker and hands it to the network watch as its
 * callback; the kicker then runs the drains from a short-lived detached thread. An atomic pending
 * mark shared with that thread decides whether a notification starts a new kick.
 */
#include "app/cases/network_sync_kick.hpp"

#include <thread>
#include <utility>

#include "cases/sync/drain_retry.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

std::atomic<bool> g_network_hook_registered{false};

}  // namespace

SyncKicker::SyncKicker(std::chrono::milliseconds delay, std::function<void()> start_drains)
    : state_(std::make_shared<State>()) {
    state_->delay = delay;
    state_->start_drains = std::move(start_drains);
}

bool SyncKicker::on_network_change() {
    // Test and set in one step, so of two notifications arriving together one goes on. With the
    // 1000 ms delay, notifications at 0, 200 and 900 ms give one kick.
    if (state_->pending.exchange(true)) return false;
    // Captures the shared state and not `this`, since the kicker may be gone when the wait ends.
    std::thread t = util::spawn_named("cases-kick-sync", [state = state_] {
        std::this_thread::sleep_for(state->delay);
        state->pending.exchange(false);
        // Another network may reach the cloud at once: a retry waits the short back-off again.
        cases::sync::reset_retry_backoff();
        state->start_drains();
    });
    if (!t.joinable()) {
        state_->pending.store(false);
        return false;
    }
    t.detach();
    return true;
}

bool register_network_hook(std::function<void()> start_drains, NetworkWatchFactory factory) {
    // Set before the watch is tried and kept when it fails, so a failed start is not repeated by a
    // later call.
    if (g_network_hook_registered.exchange(true)) return false;
    // The watch's callback holds the kicker, which keeps it alive after this function returns.
    auto kicker = std::make_shared<SyncKicker>(kSyncKickDelay, std::move(start_drains));
    auto watch = factory([kicker] { kicker->on_network_change(); });
    if (!watch) {
        util::logger("app::network").warn("network changes are not watched: {}", watch.error());
        return true;
    }
    // The registration lasts for the life of the process.
    (void)watch->release();
    return true;
}

// Also true when the watch could not be started.
bool network_hook_registered() { return g_network_hook_registered.load(); }

}  // namespace app
