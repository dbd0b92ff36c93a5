#pragma once
// The monotonic clock the recorder paces by. Injected so that pacing is deterministic in tests.

#include <cstdint>

namespace screen_recorder {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in nanoseconds from an arbitrary origin.
    [[nodiscard]] virtual int64_t now_ns() = 0;
    // The coarse wait step, used while more than 2 ms remain: about 1 ms.
    virtual void sleep_step() = 0;
    // The final wait of at most 2 ms before a deadline that is `remaining_ns` away.
    virtual void wait_briefly(int64_t remaining_ns) = 0;
};

// std::chrono::steady_clock; sleeps with the thread sleep functions. Linux sleeps are precise
// to tens of microseconds, so the final wait sleeps the remaining time instead of spinning.
class SteadyClock final : public Clock {
public:
    int64_t now_ns() override;
    void sleep_step() override;
    void wait_briefly(int64_t remaining_ns) override;
};

// The process-wide steady clock.
[[nodiscard]] Clock& steady_clock();

}  // namespace screen_recorder
