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

#include <filesystem>
#include <functional>

namespace cases::sync {

// Tries to take the lock in `folder`; the first call decides, later calls return its outcome.
// False when another process holds it; the claim then goes on in the background as above. A
// lock file that cannot be opened leaves this process draining.
bool claim_outboxes(const std::filesystem::path& folder, std::function<void()> on_taken = {});

// Whether this process may drain: it holds the lock, or never asked for it.
[[nodiscard]] bool owns_outboxes();

}  // namespace cases::sync
