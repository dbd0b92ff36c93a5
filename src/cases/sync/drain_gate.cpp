#include "cases/sync/drain_gate.hpp"

#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/outbox_scan.hpp"

#include <mutex>

#include "util/background_job.hpp"

namespace cases::sync {
namespace {

std::mutex g_starter_mutex;
std::atomic<uint32_t> g_passes_running{0};
std::thread spawn_default(std::string name, std::function<void()> fn) {
    return util::spawn_named(std::move(name), std::move(fn));
}

ThreadStarter& starter() {
    static ThreadStarter s = spawn_default;
    return s;
}

}  // namespace

bool DrainGate::enter() {
    // A second window of the program leaves the outboxes to the first; what it queued still
    // shows in its own count of waiting changes.
    if (sends && !owns_outboxes()) {
        start_outbox_scan();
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

void DrainGate::leave(const char* thread_name, std::function<void()> target) {
    running.store(false);
    if (sends) g_passes_running.fetch_sub(1);
    // A sending pass may have changed the outboxes: the published count of waiting changes
    // follows (the scan coalesces requests, so a burst of passes costs one or two scans).
    if (sends) start_outbox_scan();
    if (rerun.exchange(false)) spawn_redrain(*this, thread_name, std::move(target));
}

uint32_t drain_passes_running() { return g_passes_running.load(); }

void spawn_redrain(DrainGate& gate, const char* name, std::function<void()> target) {
    ThreadStarter start;
    {
        std::lock_guard lock(g_starter_mutex);
        start = starter();
    }
    std::thread t = start(name, std::move(target));
    if (!t.joinable()) {
        gate.rerun.store(true);
        return;
    }
    t.detach();
}

void set_redrain_starter(ThreadStarter s) {
    std::lock_guard lock(g_starter_mutex);
    starter() = s ? std::move(s) : ThreadStarter(spawn_default);
}

}  // namespace cases::sync
