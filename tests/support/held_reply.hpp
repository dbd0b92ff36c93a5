#pragma once
// A reply of the fake cloud that holds its request until the test lets it go: to order what
// another lane or window does while a request is under way. It is let go at the latest when the
// holder goes, so a test that stops early never leaves the cloud's thread waiting; the state the
// cloud's thread touches is shared with it, so it may outlive the holder.

#include <atomic>
#include <chrono>
#include <memory>

#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"

namespace test_support {

class HeldReply {
public:
    // `answer` is what the request gets once it is let go.
    explicit HeldReply(FakeCloud::Reply answer) : answer_(std::move(answer)) {
        answer_.hold = [state = state_] {
            state->held = true;
            (void)wait_until([&] { return state->released.load(); }, 2 * kPatience);
        };
    }
    ~HeldReply() { release(); }
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;

    // The reply to script.
    [[nodiscard]] const FakeCloud::Reply& reply() const { return answer_; }
    // Whether the request has come and is held (or was).
    [[nodiscard]] bool held() const { return state_->held; }
    void release() { state_->released = true; }

private:
    struct State {
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    FakeCloud::Reply answer_;
};

}  // namespace test_support
