#pragma once
// Which process of the program drains the outboxes. Two windows of the program share one
// configuration folder; if both drained, a record could be sent twice. The first window takes
// an exclusive advisory lock (flock) on "outboxes.lock" in the configuration folder and keeps it
// for its whole run; a second window finds it held and runs without drains (it still queues
// work, which the first window sends). A process that never asks (tools, tests) drains freely.

#include <filesystem>

namespace cases::sync {

// Tries once to take the lock in `folder`; the outcome holds for the rest of the run. False when
// another process holds it. A lock file that cannot be opened leaves this process draining.
bool claim_outboxes(const std::filesystem::path& folder);

// Whether this process may drain: it holds the lock, or never asked for it.
[[nodiscard]] bool owns_outboxes();

}  // namespace cases::sync
