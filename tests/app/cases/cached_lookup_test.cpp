// The cached lookup: the frame polls every frame, the lookup runs only when the key changes or
// an event invalidates the answer, on its worker, one at a time; stale answers are dropped.

#include "app/cases/cached_lookup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/deadline.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

// A lookup that answers "<key>#<n>" (n counting calls) once released, and counts its calls.
class FakeStore {
public:
    CachedLookup<std::optional<std::string>>::Lookup lookup() {
        return [this](const std::string& key) -> util::Result<std::optional<std::string>> {
            std::unique_lock lock(m_);
            const int n = ++calls_;
            thread_ = util::current_thread_name();
            cv_.wait(lock, [&] { return released_ >= n; });
            if (fail_) return util::fail("unreadable");
            if (key == "local") return std::optional<std::string>{};
            return std::optional<std::string>(key + "#" + std::to_string(n));
        };
    }
    void release() {
        std::lock_guard lock(m_);
        ++released_;
        cv_.notify_all();
    }
    int calls() {
        std::lock_guard lock(m_);
        return calls_;
    }
    std::string thread() {
        std::lock_guard lock(m_);
        return thread_;
    }
    void fail_next(bool f) {
        std::lock_guard lock(m_);
        fail_ = f;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int calls_ = 0;
    int released_ = 0;
    bool fail_ = false;
    std::string thread_;
};

// Polls like frames do until the lookup has answered.
template <class C>
void frames_until_idle(C& cache) {
    for (const test_support::Deadline patience; !patience.passed() && cache.looking_up();) {
        (void)cache.poll();
        std::this_thread::sleep_for(2ms);
    }
}

TEST(CachedLookup, LooksUpOncePerKeyNotPerFrame) {
    FakeStore store;
    CachedLookup<std::optional<std::string>> cache("cases-delivered-read", store.lookup());
    for (int i = 0; i < 10; ++i) (void)cache.poll();
    EXPECT_EQ(store.calls(), 0);  // no key, no lookup

    cache.set_key("case-a");
    store.release();
    frames_until_idle(cache);
    ASSERT_TRUE(cache.value());
    EXPECT_EQ(*cache.value(), "case-a#1");
    EXPECT_EQ(store.thread(), "cases-delivered-read");
    for (int i = 0; i < 100; ++i) (void)cache.poll();
    cache.set_key("case-a");
    EXPECT_EQ(store.calls(), 1);

    // A delivery event: asked again; the old answer stays until the new one is in.
    cache.invalidate();
    EXPECT_EQ(*cache.value(), "case-a#1");
    store.release();
    frames_until_idle(cache);
    EXPECT_EQ(*cache.value(), "case-a#2");
    EXPECT_EQ(store.calls(), 2);
}

TEST(CachedLookup, AnAnswerForAKeyNoLongerWantedIsDropped) {
    FakeStore store;
    CachedLookup<std::optional<std::string>> cache("cases-delivered-read", store.lookup());
    cache.set_key("case-a");
    (void)cache.poll();
    cache.set_key("case-b");  // switched while case-a's lookup runs
    EXPECT_FALSE(cache.value());
    store.release();  // case-a's answer arrives and is dropped; case-b's lookup follows
    store.release();
    frames_until_idle(cache);
    EXPECT_EQ(*cache.value(), "case-b#2");

    cache.set_key(std::nullopt);
    EXPECT_FALSE(cache.value());
}

TEST(CachedLookup, AFailedLookupKeepsTheLastAnswer) {
    FakeStore store;
    CachedLookup<std::optional<std::string>> cache("cases-delivered-read", store.lookup());
    cache.set_key("case-a");
    store.release();
    frames_until_idle(cache);
    store.fail_next(true);
    cache.invalidate();
    store.release();
    frames_until_idle(cache);
    EXPECT_EQ(*cache.value(), "case-a#1");
}

}  // namespace
}  // namespace app
