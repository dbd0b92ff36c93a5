#pragma once
// A reply of the fake cloud that holds its request until the test lets it go (held_reply.hpp) and
// notes when the request came, on the steady clock: for a test that checks a request came no
// earlier than it should.

#include <atomic>
#include <chrono>
#include <memory>

#include "support/fake_cloud.hpp"
#include "support/held_reply.hpp"

namespace cases_test {

class TimedHold {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimedHold(test_support::FakeCloud::Reply answer) : held_(std::move(answer)) {}

    // The reply to script.
    [[nodiscard]] test_support::FakeCloud::Reply reply() const {
        test_support::FakeCloud::Reply r = held_.reply();
        r.hold = [hold = r.hold, came = came_] {
            came->store(Clock::now().time_since_epoch().count());
            hold();
        };
        return r;
    }
    [[nodiscard]] bool held() const { return held_.held(); }
    // When the request came; only once held().
    [[nodiscard]] Clock::time_point came_at() const { return Clock::time_point(Clock::duration(came_->load())); }
    void release() { held_.release(); }

private:
    test_support::HeldReply held_;
    std::shared_ptr<std::atomic<Clock::rep>> came_ = std::make_shared<std::atomic<Clock::rep>>(0);
};

}  // namespace cases_test
