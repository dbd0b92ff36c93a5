#pragma once
// The single-flight gate of a drain: at most one pass runs at a time in the process; a call
// during a pass never waits but leaves a rerun request, and any number of requests give exactly
// one more run after the pass, on a thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace cases::sync {

// Starts a named detached thread; the returned thread is not joinable when it could not start.
using ThreadStarter = std::function<std::thread(std::string, std::function<void()>)>;

struct DrainGate {
    std::atomic<bool> running{false};
    std::atomic<bool> rerun{false};
    // Reruns asked for at the end of a pass and not yet finished: counted from before the
    // pass lets go, so a waiter never sees the gate idle while its rerun is still to start.
    std::atomic<uint32_t> reruns_waiting{0};
    // The passes send outbox records: refused in a process that does not own the outboxes,
    // which wakes the process that does instead (outbox_owner.hpp). A gate of read-only passes
    // is built with false.
    bool sends = true;

    DrainGate() = default;
    explicit DrainGate(bool sends_records) : sends(sends_records) {}

    // Whether the caller owns a pass; otherwise the rerun request is left.
    [[nodiscard]] bool enter();
    // Ends the pass; a sending gate then starts an outbox scan (outbox_scan.hpp); a rerun
    // request starts `target` on a thread named `thread_name`.
    void leave(const char* thread_name, std::function<void()> target);
};

// The number of sending drain passes running in the process now, over every gate, reruns
// already asked for included (read-only passes, such as the outbox count, are not counted:
// cutting one halfway loses nothing). Work
// that must not cut a pass halfway (ending the process to record the screen) waits for it to
// reach 0.
[[nodiscard]] uint32_t drain_passes_running();

// Starts `target` on a detached thread named `name`; when no thread can be created the gate's
// rerun request is set again, so the next pass of that drain schedules it once more.
void spawn_redrain(DrainGate& gate, const char* name, std::function<void()> target);

// The thread starter used by spawn_redrain; tests replace it, an empty one restores the
// default (util::spawn_named).
void set_redrain_starter(ThreadStarter starter);

// Holds a pass for one scope: enters on construction, leaves on every way out.
class GatePass {
public:
    GatePass(DrainGate& gate, const char* rerun_thread, std::function<void()> rerun_target)
        : gate_(gate), name_(rerun_thread), target_(std::move(rerun_target)), owned_(gate.enter()) {}
    ~GatePass() {
        if (owned_) gate_.leave(name_, std::move(target_));
    }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;

    [[nodiscard]] bool owned() const { return owned_; }

private:
    DrainGate& gate_;
    const char* name_;
    std::function<void()> target_;
    bool owned_;
};

}  // namespace cases::sync
