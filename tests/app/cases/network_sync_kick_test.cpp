#include "app/cases/network_sync_kick.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "cases/sync/drain_retry.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

// Counts drain starts and lets a test wait for them.
struct DrainProbe {
    std::mutex m;
    std::condition_variable cv;
    int starts = 0;

    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(m);
            ++starts;
            cv.notify_all();
        };
    }
    bool wait_for_starts(int n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, timeout, [&] { return starts >= n; });
    }
    int count() {
        std::lock_guard lock(m);
        return starts;
    }
};

// The fake source: notifications delivered from several threads at once, as a burst.
void burst(SyncKicker& kicker, int threads, int per_thread, std::atomic<int>& started) {
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) {
        ts.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                if (kicker.on_network_change()) started.fetch_add(1);
            }
        });
    }
    for (auto& t : ts) t.join();
}

TEST(SyncKick, BurstStartsOneKickAndALaterChangeAnother) {
    DrainProbe probe;
    SyncKicker kicker(200ms, probe.callback());
    std::atomic<int> started{0};

    burst(kicker, 5, 2, started);  // ten notifications well inside the wait
    EXPECT_EQ(started.load(), 1);
    EXPECT_TRUE(kicker.kick_pending());
    ASSERT_TRUE(probe.wait_for_starts(1, 5s));
    EXPECT_FALSE(kicker.kick_pending());

    EXPECT_TRUE(kicker.on_network_change());
    ASSERT_TRUE(probe.wait_for_starts(2, 5s));
    // With the kick ended and none pending, nothing starts another.
    ASSERT_TRUE(test_support::threads_ended("cases-kick-sync"));
    EXPECT_FALSE(kicker.kick_pending());
    EXPECT_EQ(probe.count(), 2);
}

TEST(SyncKick, NotificationReturnsAtOnceWhileDrainsRun) {
    std::mutex gate;
    std::unique_lock hold(gate);  // the drains block until the test releases them
    std::atomic<int> drains{0};
    SyncKicker kicker(10ms, [&] {
        std::lock_guard wait(gate);
        drains.fetch_add(1);
    });
    // A failed check still lets the drains go before the kicker waits for them.
    struct Release {
        std::unique_lock<std::mutex>& lock;
        ~Release() {
            if (lock.owns_lock()) lock.unlock();
        }
    } release{hold};
    // The drains stay held until the test lets them go, so a notification that waited for them
    // would not return at all: each is made on a thread of its own and must return meanwhile.
    auto notify_returns_while_held = [&] {
        std::atomic<bool> returned{false};
        std::atomic<bool> kicked{false};
        std::thread caller([&] {
            kicked = kicker.on_network_change();
            returned = true;
        });
        const bool in_time = test_support::wait_until([&] { return returned.load(); });
        if (!in_time && hold.owns_lock()) hold.unlock();  // let the drains go so the caller can end
        caller.join();
        return in_time && kicked.load();
    };
    ASSERT_TRUE(notify_returns_while_held());

    // The pending mark clears before the drains start, so a change during them kicks again.
    ASSERT_TRUE(test_support::wait_until([&] { return !kicker.kick_pending(); }, test_support::kPatience, 1ms));
    ASSERT_TRUE(notify_returns_while_held());
    hold.unlock();
    for (const test_support::Deadline patience; !patience.passed() && drains.load() < 2;) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(drains.load(), 2);
}

// Another network may reach the cloud at once: the kick starts the retry back-off over, and the
// cloud retry mark moves for those that stopped calling the cloud.
TEST(SyncKick, AKickStartsTheRetryBackOffOver) {
    cases::sync::set_retry_timings({10ms, 1s});
    cases::sync::set_retry_run([] {});
    for (int i = 0; i < 2; ++i) {
        cases::sync::note_cloud_away();
        for (const test_support::Deadline patience; !patience.passed() && cases::sync::retry_due_in();) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(cases::sync::retry_backoff(), 40ms);
    const std::uint64_t mark = cases::sync::cloud_retry_mark();
    DrainProbe probe;
    SyncKicker kicker(0ms, probe.callback());
    ASSERT_TRUE(kicker.on_network_change());
    ASSERT_TRUE(probe.wait_for_starts(1, 2s));
    EXPECT_EQ(cases::sync::retry_backoff(), 10ms);
    EXPECT_GT(cases::sync::cloud_retry_mark(), mark);
    cases::sync::set_retry_run({});
    cases::sync::set_retry_timings({});
}

TEST(SyncKick, RegistersOncePerProcess) {
    int factory_calls = 0;
    std::function<void()> notify;
    auto fake = [&](std::function<void()> cb) -> util::Result<std::unique_ptr<platform::NetworkChangeWatch>> {
        ++factory_calls;
        notify = std::move(cb);
        return std::make_unique<platform::NetworkChangeWatch>();
    };
    DrainProbe probe;
    EXPECT_FALSE(network_hook_registered());
    EXPECT_TRUE(register_network_hook(probe.callback(), fake));
    EXPECT_TRUE(network_hook_registered());
    EXPECT_FALSE(register_network_hook(probe.callback(), fake));
    EXPECT_EQ(factory_calls, 1);

    ASSERT_TRUE(notify);
    for (int i = 0; i < 10; ++i) notify();
    EXPECT_TRUE(probe.wait_for_starts(1, 5s));
    // Every kick the notifications started has ended: each would have counted.
    ASSERT_TRUE(test_support::threads_ended("cases-kick-sync"));
    EXPECT_EQ(probe.count(), 1);
}

}  // namespace
}  // namespace app
