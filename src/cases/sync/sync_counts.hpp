#pragma once
// The sync engine's progress as the user interface sees it: process-wide values that the media
// jobs, the media outbox drain and the cloud calls write from their threads, and the frame loop
// reads with one atomic load each. Readers never touch the outbox folders: the number of queued
// changes is counted by the sync engine on its own threads and published here, so the toolbar
// can show it every frame without a folder walk. Until the sync engine runs, every value stays 0
// and the toolbar shows nothing pending.

#include <atomic>
#include <cstdint>

namespace cases::sync {

// One reading of the values, taken value by value (one frame may combine the byte count of one
// upload with the total of the next; readers clamp what they derive).
struct SyncCountsSnapshot {
    uint32_t media_jobs_in_flight = 0;    // save, export, upload and load jobs of case media running
    bool media_drain_running = false;     // the media outbox drain is working
    uint64_t media_upload_bytes_sent = 0;   // of the media upload in progress
    uint64_t media_upload_bytes_total = 0;  // 0 when no upload runs
    uint64_t last_network_failure_ms = 0;   // failure_clock_ms() of the last lost connection; 0 = none
    uint32_t pending_changes = 0;           // changes queued in the outboxes and not yet sent
    uint32_t rejected_edits = 0;            // vehicle and problem edits the server refused, kept
    bool no_account = false;                // cloud storage without a usable cloud account
};

struct SyncCounts {
    std::atomic<uint32_t> media_jobs_in_flight{0};
    std::atomic<bool> media_drain_running{false};
    std::atomic<uint64_t> media_upload_bytes_sent{0};
    std::atomic<uint64_t> media_upload_bytes_total{0};
    std::atomic<uint64_t> last_network_failure_ms{0};
    std::atomic<uint32_t> pending_changes{0};
    std::atomic<uint32_t> rejected_edits{0};

    // Set by the outbox scan: the storage mode syncs with the cloud, but the account store has
    // no usable account, so nothing can be sent.
    std::atomic<bool> no_account{false};
    // Multipart uploads started over because the server no longer took the saved one.
    std::atomic<uint32_t> multipart_restarts{0};

    [[nodiscard]] SyncCountsSnapshot snapshot() const;
};

// The process-wide values.
[[nodiscard]] SyncCounts& sync_counts();

// The clock of last_network_failure_ms: whole milliseconds elapsed since a monotonic origin
// taken on first use in the process, plus 1, so that 0 always means "no failure".
[[nodiscard]] uint64_t failure_clock_ms();

}  // namespace cases::sync
