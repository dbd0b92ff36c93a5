#pragma once
// Bounds in time for a test's waits. A test waits for a worker, the X server or the frame loop
// until what it waits for has happened, never for a number of frames or loop turns: how many
// of those fit in a second depends on the machine, its load and the renderer. The bounds are
// guards against hanging, generous for a slow, loaded machine and a sanitizer build, and well
// below the test runner's own time limit.

#include <chrono>
#include <thread>

namespace test_support {

// How long a test waits for one thing that takes a moment when all is well.
inline constexpr std::chrono::seconds kPatience{60};
// How long a whole scripted run of the program's window may take.
inline constexpr std::chrono::seconds kRunLimit{300};

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(Clock::duration limit = kPatience) : limit_(limit), end_(Clock::now() + limit) {}

    [[nodiscard]] bool passed() const { return Clock::now() >= end_; }
    // The same limit again, from now: for the next stage of a script.
    void restart() { end_ = Clock::now() + limit_; }

private:
    Clock::duration limit_;
    Clock::time_point end_;
};

// Calls `done` until it returns true or `limit` has passed, pausing `pause` between calls;
// returns its last answer.
template <class Done>
bool wait_until(Done&& done, std::chrono::steady_clock::duration limit = kPatience,
                std::chrono::steady_clock::duration pause = std::chrono::milliseconds(10)) {
    const Deadline deadline(limit);
    for (;;) {
        if (done()) return true;
        if (deadline.passed()) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace test_support
