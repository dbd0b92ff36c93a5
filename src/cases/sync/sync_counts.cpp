/*
 * Keeps one set of counters for the process and copies it for readers, and supplies the clock that
 * stamps network failures.
 */
#include "cases/sync/sync_counts.hpp"

#include <chrono>

namespace cases::sync {

SyncCountsSnapshot SyncCounts::snapshot() const {
    SyncCountsSnapshot s;
    // Relaxed loads give each value whole but set no order between them.
    s.media_jobs_in_flight = media_jobs_in_flight.load(std::memory_order_relaxed);
    s.media_drain_running = media_drain_running.load(std::memory_order_relaxed);
    s.media_upload_bytes_sent = media_upload_bytes_sent.load(std::memory_order_relaxed);
    s.media_upload_bytes_total = media_upload_bytes_total.load(std::memory_order_relaxed);
    s.last_network_failure_ms = last_network_failure_ms.load(std::memory_order_relaxed);
    s.pending_changes = pending_changes.load(std::memory_order_relaxed);
    s.rejected_edits = rejected_edits.load(std::memory_order_relaxed);
    s.no_account = no_account.load(std::memory_order_relaxed);
    return s;
}

SyncCounts& sync_counts() {
    // Built once on first call, even with threads racing; callers share it by reference.
    static SyncCounts counts;
    return counts;
}

uint64_t failure_clock_ms() {
    // The origin is taken on first use, once, whichever thread comes first.
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    // Read after the origin, so the first call measures about 0 ms and returns 1; 2500 ms elapsed
    // returns 2501.
    const auto since = std::chrono::steady_clock::now() - origin;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 1 : static_cast<uint64_t>(ms) + 1;
}

}  // namespace cases::sync
