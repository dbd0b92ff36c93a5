/*
 * Keeps the shared time of the last network failure, and the drains' retry state in step with it.
 */
#include "cases/api/failure_marker.hpp"

#include "cases/sync/drain_retry.hpp"
#include "cases/sync/sync_counts.hpp"

namespace cases::api {

void mark_cloud_failure() {
    sync::sync_counts().last_network_failure_ms.store(sync::failure_clock_ms());
    sync::note_cloud_away();
}

void clear_cloud_failure() {
    sync::sync_counts().last_network_failure_ms.store(0);
    sync::reset_retry_backoff();
}

uint64_t last_cloud_failure_ms() { return sync::sync_counts().last_network_failure_ms.load(); }

bool recently_unreachable(uint64_t mark, uint64_t now) {
    if (mark == 0) return false;
    // A mark later than now gets age 0, as the unsigned subtraction would wrap. An age of exactly
    // 120000 is no longer recent.
    const uint64_t age = now > mark ? now - mark : 0;
    return age < kUnreachableWindowMs;
}

bool cloud_recently_unreachable() { return recently_unreachable(last_cloud_failure_ms(), sync::failure_clock_ms()); }

}  // namespace cases::api
