#pragma once
// A network change restarts the cloud sync. Every notification starts a short thread
// "cases-kick-sync" that waits a moment and then starts the outbox drains, unless such a kick
// is already pending: a burst of notifications (an interface coming up reports its link and
// each of its addresses) costs one kick, and notifications that arrive during the wait are
// absorbed by it.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/network_change.hpp"
#include "util/result.hpp"

namespace app {

inline constexpr std::chrono::milliseconds kSyncKickDelay{1000};

class SyncKicker {
public:
    // `start_drains` starts every outbox drain; it runs on the kick thread after `delay`.
    SyncKicker(std::chrono::milliseconds delay, std::function<void()> start_drains);

    // Handles one notification and returns at once; true when it started a kick thread. The
    // pending mark is cleared when the wait ends, before the drains start, so a change during
    // the drains leads to another kick. When the thread cannot be started the mark is cleared
    // again, so the next notification tries anew.
    bool on_network_change();

    [[nodiscard]] bool kick_pending() const { return state_->pending.load(); }

private:
    struct State {
        std::atomic<bool> pending{false};
        std::chrono::milliseconds delay;
        std::function<void()> start_drains;
    };
    // Shared with the kick threads, which are never joined and may outlive this object.
    std::shared_ptr<State> state_;
};

using NetworkWatchFactory =
    std::function<util::Result<std::unique_ptr<platform::NetworkChangeWatch>>(std::function<void()>)>;

// Registers the process for network changes once: the first call starts the watch with a
// kicker that runs `start_drains`; later calls do nothing and return false. A watch that cannot
// start is logged; the program then just does not react to network changes.
bool register_network_hook(std::function<void()> start_drains,
                           NetworkWatchFactory factory = platform::watch_network_changes);

// Whether register_network_hook has run in this process.
[[nodiscard]] bool network_hook_registered();

}  // namespace app
