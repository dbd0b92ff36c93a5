#pragma once
// How much local work still waits for the cloud, counted over the five outboxes so that
// everything of one case counts once: queued payloads, media and case deletions by case client
// uuid, and restored cases still marked to queue (restore_queue.hpp); problems with pending
// edits by problem, those that wait for their problem's server id only while a case of the
// problem can still reach the cloud (problem_cases.hpp); every vehicle deletion and every
// vehicle edit file once. Only reads; an outbox that cannot be read counts nothing.
//
// The scan reads and unseals every record, so it runs on worker threads only; its result is
// published in SyncCounts::pending_changes, which the toolbar reads each frame.

#include <chrono>
#include <cstdint>
#include <vector>

namespace cases::sync {

[[nodiscard]] uint32_t scan_outboxes();

// Scans on the calling (worker) thread and publishes the count, with the number of refused
// edits and deletions kept in the outboxes, and whether cloud storage lacks a usable account.
// When one of them changed, the frame loop is woken to show it (util/repaint.hpp). Returns the
// count of waiting changes it published.
uint32_t publish_pending_changes();

// Publishes on a thread "cases-outbox-scan"; a request while a scan runs leaves one more scan
// after it, so the published count always follows the latest change.
void start_outbox_scan();

// In a window that does not drain the outboxes, after it woke the one that does: scans again on
// a thread "cases-outbox-follow", after 1 s, then at growing intervals up to 30 s, so its count
// follows what the other window sends; until no change waits or this window drains itself.
// Once the count stayed the same over a whole 30 s interval (the other window sends nothing now:
// it is offline, or busy with one long clip), the scans go on every 2 minutes, back to 30 s when
// the count changes. A call while it follows starts the intervals over.
void follow_outbox_owner();

// Tests: other intervals for the follow (the last one is the longest, and the slow pace four
// times it); empty restores them.
void set_follow_steps_for_tests(std::vector<std::chrono::milliseconds> steps);

// Scan threads started and not yet ended (tests wait for them before they change the world).
[[nodiscard]] uint32_t outbox_scans_outstanding();

}  // namespace cases::sync
