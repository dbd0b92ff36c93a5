#pragma once
// Which process of the program drains the outboxes. Two windows of the program share one
// configuration folder; if both drained, a record could be sent twice. The first window takes
// an exclusive advisory lock (flock) on "outboxes.lock" in the configuration folder and keeps it
// for its whole run; a second window finds it held and runs without drains (it still queues
// work, which the first window sends). A process that never asks (tools, tests) drains freely.
//
// A process that found the lock held keeps asking for it on a thread "cases-outbox-claim",
// blocked in flock until the holder lets go (it exits, or a relaunched program's predecessor
// ends): it then drains from that moment on, and runs `on_taken` on that thread.
//
// Work queued in a window that does not drain goes out at once all the same: where such a window
// would have run a drain, it wakes the window that drains through the FIFO "outboxes.wake" (mode
// 0600) in the configuration folder. The holder of the lock opens the FIFO for reading as it
// takes the lock (at the claim, or on the claim thread), and reads it from then on, on a thread
// "cases-outbox-wake", which runs the wake action for each read. The action only starts work
// elsewhere and returns, so the listener is never held up by the drains it starts. A wake read
// before the action is set (the start-up housekeeping still runs) is kept, and any number of
// them give one run of the action once it is set. Only windows that do not drain write to the
// FIFO, so the drains' own writes never wake anyone.
//
// How this joins the rest of the sync engine: sync_states.hpp.

#include <filesystem>
#include <functional>

namespace cases::sync {

// Tries to take the lock in `folder`; the first call decides, later calls return its outcome.
// False when another process holds it; the claim then goes on in the background as above. A
// lock file that cannot be opened leaves this process draining.
bool claim_outboxes(const std::filesystem::path& folder, std::function<void()> on_taken = {});

// Whether this process may drain: it holds the lock, or never asked for it.
[[nodiscard]] bool owns_outboxes();

// Sets what runs on each wake from another window (the first call only; later calls do
// nothing): on the listening thread, so it must return at once (start_all_drains). Wakes read
// before this call run it once, on the calling thread. A process that never claimed the lock
// has no FIFO and reads none.
void listen_for_outbox_wakes(std::function<void()> on_wake);

// In a process that found the lock held: wakes the holder, without waiting. Nobody listening
// (the holder is ending, or never listens) and a wake already waiting in the pipe are fine: the
// process that takes the lock next runs every drain as it does, and one waiting wake is as good
// as many. Does nothing in a process that drains itself.
void wake_outbox_owner();

}  // namespace cases::sync
