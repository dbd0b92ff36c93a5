#pragma once
// The process-wide mark of the last network failure of a cloud call
// (SyncCounts::last_network_failure_ms, on failure_clock_ms()). The user interface treats the
// cloud as unreachable for two minutes after a mark; a caller that gets through clears it.

#include <cstdint>

namespace cases::api {

inline constexpr uint64_t kUnreachableWindowMs = 120'000;

// Stores the current failure_clock_ms() (a plain store; the last writer wins) and arms the
// retry run of the drains (drain_retry.hpp).
void mark_cloud_failure();
// Stores 0 and starts the retry back-off over.
void clear_cloud_failure();
[[nodiscard]] uint64_t last_cloud_failure_ms();

// A mark less than kUnreachableWindowMs old. Never clears the mark.
[[nodiscard]] bool cloud_recently_unreachable();
// The same for a mark and a reading of failure_clock_ms().
[[nodiscard]] bool recently_unreachable(uint64_t mark, uint64_t now);

}  // namespace cases::api
