// The floating engine view's preparation: one worker per configuration, its end seen once, a
// worker that dies counted as an end, and the configuration followed when it changes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/animation/floating_engine_view.hpp"

namespace {

using app::FloatingEngineView;

bool wait_finished(FloatingEngineView& v) {
    for (int i = 0; i < 500; ++i) {
        if (v.poll_finished()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(FloatingEngineView, PreparationEndsOnceEvenWithoutAnAnimation) {
    FloatingEngineView v;
    EXPECT_FALSE(v.running());
    EXPECT_FALSE(v.poll_finished());
    // No engine GIFs are installed in this process: the worker reports no reader.
    v.start({4, "1, 3, 4, 2"}, 1);
    EXPECT_TRUE(v.running());
    ASSERT_TRUE(wait_finished(v));
    EXPECT_FALSE(v.running());
    EXPECT_FALSE(v.reader());
    EXPECT_FALSE(v.poll_finished()) << "seen once";
}

TEST(FloatingEngineView, FollowsTheConfigurationOnlyWhenItChanges) {
    FloatingEngineView v;
    v.follow(std::nullopt, 1);
    EXPECT_FALSE(v.running()) << "nothing to build";
    v.follow(elements::EngineConfiguration{4, "1, 3, 4, 2"}, 1);
    EXPECT_TRUE(v.running());
    ASSERT_TRUE(wait_finished(v));
    v.follow(elements::EngineConfiguration{4, "1, 3, 4, 2"}, 1);
    EXPECT_FALSE(v.running()) << "the same configuration is not built again";
    v.follow(elements::EngineConfiguration{6, "1, 5, 3, 6, 2, 4"}, 2);
    EXPECT_TRUE(v.running());
    v.follow(std::nullopt, 1);
    EXPECT_FALSE(v.running()) << "no configuration: the running build is dropped";
}

}  // namespace
