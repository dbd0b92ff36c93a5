#include "cases/sync/drain_gate.hpp"

#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/outbox_scan.hpp"

#include <mutex>

#include "util/background_job.hpp"

namespace cases::sync {
namespace {

std::mutex g_starter_mutex;
std::atomic<uint32_t> g_passes_running{0};
std::atomic<uint32_t> g_sending_reruns{0};  // reruns_waiting summed over the sending gates
std::thread spawn_default(std::string name, std::function<void()> fn) {
    return util::spawn_named(std::move(name), std::move(fn));
}

// Never destroyed: a pass on a detached thread may end, and start its rerun, while the process
// exits.
ThreadStarter& starter() {
    static auto* s = new ThreadStarter(spawn_default);
    return *s;
}

}  // namespace

bool DrainGate::enter() {
    // A second window of the program leaves the outboxes to the first, and wakes it to send
    // what this window queued; that still shows in its own count of waiting changes.
    if (sends && !owns_outboxes()) {
        wake_outbox_owner();
        start_outbox_scan();
        follow_outbox_owner();
        return false;
    }
    if (!running.exchange(true)) {
        if (sends) g_passes_running.fetch_add(1);
        return true;
    }
    rerun.store(true);
    if (running.exchange(true)) return false;
    // The other pass ended between the two exchanges: this call runs the pass itself.
    rerun.store(false);
    if (sends) g_passes_running.fetch_add(1);
    return true;
}

namespace {

void count_rerun(DrainGate& gate, int delta) {
    gate.reruns_waiting.fetch_add(static_cast<uint32_t>(delta));
    if (gate.sends) g_sending_reruns.fetch_add(static_cast<uint32_t>(delta));
}

// Starts the rerun already counted by the caller; the count drops when it has run or could
// not start.
void start_counted_rerun(DrainGate& gate, const char* name, std::function<void()> target) {
    ThreadStarter start;
    {
        std::lock_guard lock(g_starter_mutex);
        start = starter();
    }
    struct Uncount {
        DrainGate* gate;
        ~Uncount() { count_rerun(*gate, -1); }
    };
    std::thread t = start(name, [&gate, target = std::move(target)] {
        Uncount done{&gate};
        target();
    });
    if (!t.joinable()) {
        gate.rerun.store(true);
        count_rerun(gate, -1);
        return;
    }
    t.detach();
}

}  // namespace

void DrainGate::leave(const char* thread_name, std::function<void()> target) {
    running.store(false);
    // The rerun is counted before this pass stops counting, so the gate never looks idle
    // between the two.
    const bool again = rerun.exchange(false);
    if (again) count_rerun(*this, 1);
    if (sends) g_passes_running.fetch_sub(1);
    // A sending pass may have changed the outboxes: the published count of waiting changes
    // follows (the scan coalesces requests, so a burst of passes costs one or two scans).
    if (sends) start_outbox_scan();
    if (again) start_counted_rerun(*this, thread_name, std::move(target));
}

uint32_t drain_passes_running() { return g_passes_running.load() + g_sending_reruns.load(); }

void spawn_redrain(DrainGate& gate, const char* name, std::function<void()> target) {
    count_rerun(gate, 1);
    start_counted_rerun(gate, name, std::move(target));
}

void set_redrain_starter(ThreadStarter s) {
    std::lock_guard lock(g_starter_mutex);
    starter() = s ? std::move(s) : ThreadStarter(spawn_default);
}

}  // namespace cases::sync
