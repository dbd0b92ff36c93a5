/*
 * Implements the pacing clock on std::chrono::steady_clock, so changes to the system time don't
 * shift frame deadlines.
 */
#include "screen-recorder/src/clock.hpp"

#include <chrono>
#include <thread>

namespace screen_recorder {

int64_t SteadyClock::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::sleep_step() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void SteadyClock::wait_briefly(int64_t remaining_ns) {
    // A deadline already reached leaves zero or less, and the call returns without sleeping.
    if (remaining_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(remaining_ns));
}

Clock& steady_clock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace screen_recorder
