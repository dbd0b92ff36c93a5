#include "util/background_job.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/deadline.hpp"
#include "util/result.hpp"

namespace {

using namespace std::chrono_literals;

// Polls like the frame loop does until the job's value arrives (or a generous time limit).
template <class T>
T wait_for_value(util::BackgroundJob<T>& job) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto v = job.poll()) return std::move(*v);
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "job " << job.name() << " did not report";
    return T(std::unexpect, "timeout");
}

bool is_registered(const std::string& name) {
    auto names = util::running_thread_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string os_name_of_current_thread() {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

// Counts the wake-ups of the frame loop that come from the job's own thread (a worker of an
// earlier test may still be ending).
class RepaintCounter : public ::testing::Test {
protected:
    void SetUp() override {
        util::set_repaint_callback([this] {
            if (util::current_thread_name() == kJob) repaints.fetch_add(1);
        });
    }
    void TearDown() override { util::set_repaint_callback(nullptr); }
    static constexpr const char* kJob = "test-value";
    std::atomic<int> repaints{0};
};

// The frame loop sleeps until a worker wakes it, and the frame the wake-up brings takes the
// value: a value sent with no wake-up after it would wait for the user's next input.
TEST_F(RepaintCounter, WakesTheLoopForTheValueAndHandsItOutOnce) {
    auto owned = std::make_unique<int>(41);  // move-only functions are accepted
    auto job = util::BackgroundJob<util::Result<int>>::start(
        kJob, [owned = std::move(owned)]() -> util::Result<int> { return *owned + 1; });
    EXPECT_TRUE(job.is_running());
    ASSERT_TRUE(test_support::wait_until([&] { return repaints.load() >= 1; })) << "the loop was never woken";
    auto v = job.poll();
    ASSERT_TRUE(v.has_value()) << "woken before the value could be taken";
    ASSERT_TRUE(v->has_value()) << v->error();
    EXPECT_EQ(**v, 42);
    EXPECT_FALSE(job.is_running());
    EXPECT_FALSE(job.poll().has_value()) << "the value is handed out once";

    util::BackgroundJob<util::Result<int>> never_started;
    EXPECT_FALSE(never_started.is_running());
    EXPECT_FALSE(never_started.poll().has_value());
}

// The window takes the hook away before it ends the windowing library: from then on no worker
// may still be inside the old hook, or its wake-up would reach a library already shut down.
TEST(RepaintHook, RemovingTheHookWaitsForAWakeUpInProgress) {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> left{false};
    util::set_repaint_callback([&] {
        inside = true;
        while (!release.load()) std::this_thread::sleep_for(1ms);
        left = true;
    });
    std::thread worker([] { util::request_repaint(); });
    while (!inside.load()) std::this_thread::sleep_for(1ms);
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    util::set_repaint_callback(nullptr);
    EXPECT_TRUE(left.load());
    releaser.join();
    worker.join();
    util::request_repaint();  // no hook: nothing happens
}

TEST(BackgroundJob, FailuresArriveAsErrorValues) {
    struct Case {
        const char* name;
        std::function<util::Status()> fn;
        const char* error;
    };
    const Case cases[] = {
        {"job-own-error", [] () -> util::Status { return util::fail("disk full"); }, "disk full"},
        {"job-throws", [] () -> util::Status { throw std::runtime_error("boom"); },
         "job-throws: unexpected exception: boom"},
        {"job-throws-int", [] () -> util::Status { throw 7; },
         "job-throws-int: unexpected exception: unknown"},
    };
    for (const auto& c : cases) {
        auto job = util::BackgroundJob<util::Status>::start(c.name, c.fn);
        auto v = wait_for_value(job);
        ASSERT_FALSE(v.has_value()) << c.name;
        EXPECT_EQ(v.error(), c.error);
    }
}

// A value whose move throws makes the worker die inside the send: the channel closes empty,
// which the job reports instead of waiting forever.
struct ThrowsOnMove {
    ThrowsOnMove() = default;
    ThrowsOnMove(const ThrowsOnMove&) = default;
    ThrowsOnMove(ThrowsOnMove&&) { throw std::runtime_error("move"); }
};

TEST(BackgroundJob, WorkerThatDiesWithoutReportingIsDetected) {
    auto job = util::BackgroundJob<util::Result<ThrowsOnMove>>::start(
        "job-lost", []() -> util::Result<ThrowsOnMove> { return util::Result<ThrowsOnMove>(std::in_place); });
    auto v = wait_for_value(job);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), "job-lost: ended without a result");
}

TEST(BackgroundJob, CancellationAndProgressThroughControl) {
    std::atomic<bool> reached{false};
    auto job = util::BackgroundJob<util::Result<int>>::start(
        "job-cancel", [&reached](util::JobControl& ctl) -> util::Result<int> {
            ctl.set_progress(3, 4);
            reached = true;
            while (!ctl.cancelled()) std::this_thread::sleep_for(1ms);
            return util::fail("cancelled");
        });
    while (!reached) std::this_thread::sleep_for(1ms);
    EXPECT_FLOAT_EQ(job.control()->fraction(), 0.75f);
    EXPECT_FALSE(job.poll().has_value()) << "still running until cancelled";
    job.request_cancel();
    auto v = wait_for_value(job);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), "cancelled");
}

TEST(ThreadNames, OsNameIsCutAtFifteenBytesOnACharacterBoundary) {
    struct Case { std::string full, os; };
    const Case cases[] = {
        {"cases-redrain", "cases-redrain"},
        {"cases-problem-redrain", "cases-problem-r"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"aaaaaaaaaaaaaa\xC3\xA9z", "aaaaaaaaaaaaaa"},              // é at bytes 14..15
        {"aaaaaaaaaaaaa\xE2\x82\xAC", "aaaaaaaaaaaaa"},             // € at bytes 13..15
        {"aaaaaaaaaaaa\xE2\x82\xAC!", "aaaaaaaaaaaa\xE2\x82\xAC"},  // € ends at byte 14
        {"aaaaaaaaaaaa\xF0\x9F\x94\xA7", "aaaaaaaaaaaa"},           // 4-byte sequence at 12..15
    };
    for (const auto& c : cases) EXPECT_EQ(util::os_thread_name(c.full), c.os) << c.full;
}

TEST(ThreadNames, RegistryKeepsTheFullNameWhileTheOsGetsFifteenBytes) {
    struct Seen { std::string registry, os; bool listed = false; };
    const std::string names[] = {"cases-problem-redrain", "caf\xC3\xA9-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-long"};
    for (const auto& name : names) {
        Seen seen;
        std::thread t = util::spawn_named(name, [&] {
            seen.registry = util::current_thread_name();
            seen.os = os_name_of_current_thread();
            seen.listed = is_registered(name);
        });
        ASSERT_TRUE(t.joinable());
        t.join();
        EXPECT_EQ(seen.registry, name);
        EXPECT_TRUE(seen.listed);
        EXPECT_EQ(seen.os, util::os_thread_name(name));
        EXPECT_LE(seen.os.size(), 15u);
        EXPECT_FALSE(is_registered(name)) << "removed when the thread ended";
    }
    EXPECT_EQ(util::os_thread_name(names[1]), "caf\xC3\xA9-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

// A thread is listed from the moment its start returns, before it has run a line of its own:
// a test that checks right after starting a worker that the worker has ended must not find it
// missing. Each start is checked at once, while the threads before it still run.
TEST(ThreadNames, AStartedThreadIsListedBeforeItRuns) {
    constexpr int kThreads = 64;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> started;
    std::vector<std::string> unlisted;
    for (int i = 0; i < kThreads; ++i) {
        const std::string name = "test-listed-" + std::to_string(i);
        started.push_back(util::spawn_named(name, [released] { (void)released.wait_for(test_support::kPatience); }));
        if (!is_registered(name)) unlisted.push_back(name);
    }
    release.set_value();
    for (std::thread& t : started) {
        if (t.joinable()) t.join();
    }
    EXPECT_EQ(unlisted, std::vector<std::string>{});
    for (int i = 0; i < kThreads; ++i) EXPECT_FALSE(is_registered("test-listed-" + std::to_string(i)));
}

TEST(ThreadNames, ExceptionInASpawnedThreadDoesNotEndTheProcess) {
    std::thread t = util::spawn_named("test-throwing", [] { throw std::logic_error("x"); });
    ASSERT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(is_registered("test-throwing"));
}

// A piece of work in parts: they run at the same time, the first on the caller and the others
// on named threads, and the call returns once all have.
TEST(RunParts, ThePartsRunAtOnceTheFirstOnTheCallerTheOthersOnNamedThreads) {
    constexpr size_t kParts = 4;
    std::atomic<size_t> begun{0};
    std::array<std::string, kParts> names;
    std::array<bool, kParts> all_begun{};
    util::run_parts("test-parts", kParts, [&](size_t k) {
        names[k] = util::current_thread_name();
        begun.fetch_add(1);
        // Parts run one after another would each wait here in vain.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (begun.load() < kParts && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        all_begun[k] = begun.load() == kParts;
    });
    for (size_t k = 0; k < kParts; ++k) {
        EXPECT_TRUE(all_begun[k]) << "part " << k << " ran alone";
        EXPECT_EQ(names[k], k == 0 ? util::current_thread_name() : "test-parts") << "part " << k;
    }
    EXPECT_FALSE(is_registered("test-parts"));

    struct Case { size_t items, parts; };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{256, 1}, Case{257, 2}, Case{1000, 4}, Case{100'000, 4}}) {
        EXPECT_EQ(util::parts_for(c.items, 256, 4), c.parts) << c.items << " items";
    }
}

}  // namespace
