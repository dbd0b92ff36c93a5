#pragma once
// The pause before the next attempt of work that failed and may succeed later (a fetch while
// the cloud is unreachable): 1 s after the first failure, doubling after each further failure
// up to 30 s, and back to 1 s after a success. Attempts then start only at these steps, never
// on every frame.

#include <algorithm>

namespace util {

inline constexpr double kFirstRetrySeconds = 1.0;
inline constexpr double kMaxRetrySeconds = 30.0;

class RetryBackoff {
public:
    constexpr RetryBackoff() = default;
    constexpr RetryBackoff(double first, double max) : first_(first), max_(max), next_(first) {}

    // The pause after this failure; the following one is twice as long, up to the maximum.
    constexpr double failed() {
        const double pause = next_;
        next_ = std::min(next_ * 2, max_);
        return pause;
    }
    // An attempt succeeded: the next failure pauses for the first step again.
    constexpr void succeeded() { next_ = first_; }
    [[nodiscard]] constexpr double next_pause() const { return next_; }

private:
    double first_ = kFirstRetrySeconds;
    double max_ = kMaxRetrySeconds;
    double next_ = kFirstRetrySeconds;
};

}  // namespace util
