#pragma once
// Frame dropping of the software path. The encoder runs on a writer thread fed by a queue; its
// backlog is the time of the last queued frame minus the time of the last muxed frame. Above
// the limit whole frames are dropped until the backlog is at most half the limit; the backlog
// is looked at no more than every 250 ms.

#include <cstdint>

namespace screen_recorder {

inline constexpr int64_t kDefaultBacklogLimit100ns = 20'000'000;  // 2 s

// The limit from QRV_RECORDER_MAX_BACKLOG_MS (`value` null when unset): a decimal count of
// milliseconds with an optional sign ("+" or "-"), at least one digit and nothing else, within
// the signed 64-bit range. A value above 0 gives value × 10,000 (100-ns units); anything else
// gives the 2 s default.
[[nodiscard]] int64_t parse_backlog_limit(const char* value);

class BacklogGate {
public:
    BacklogGate(int64_t limit_100ns, int64_t now_ns) : limit_(limit_100ns), last_check_ns_(now_ns) {}

    // Whether the frame of this slot is written. `backlog` is called (and the drop state
    // changed) only when at least 250 ms passed since the last check.
    template <class BacklogFn>
    [[nodiscard]] bool should_write(int64_t now_ns, BacklogFn&& backlog) {
        if (now_ns - last_check_ns_ >= kCheckIntervalNs) {
            last_check_ns_ = now_ns;
            const int64_t lag = backlog();
            dropping_ = dropping_ ? lag > limit_ / 2 : lag > limit_;
        }
        return !dropping_;
    }

private:
    static constexpr int64_t kCheckIntervalNs = 250'000'000;
    int64_t limit_;
    int64_t last_check_ns_;
    bool dropping_ = false;
};

}  // namespace screen_recorder
