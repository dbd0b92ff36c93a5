#pragma once
// A clock that only moves when the code under test waits (or a test moves it).

#include <cstdint>
#include <functional>

#include "screen-recorder/src/clock.hpp"

namespace screen_recorder::testing {

class FakeClock final : public Clock {
public:
    int64_t t = 5'000'000'000;  // an arbitrary origin, not 0
    int sleep_steps = 0;
    int brief_waits = 0;
    std::function<void()> after_wait;  // runs after every wait step

    int64_t now_ns() override { return t; }
    void sleep_step() override {
        t += 1'000'000;
        ++sleep_steps;
        if (after_wait) after_wait();
    }
    void wait_briefly(int64_t remaining_ns) override {
        t += remaining_ns;
        ++brief_waits;
        if (after_wait) after_wait();
    }
};

}  // namespace screen_recorder::testing
