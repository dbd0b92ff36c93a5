/*
 * Exercises the settings store through its copies, its locking and its failure path. Most cases
 * build a store of their own, so no change carries over between them; the last one looks at the
 * process-wide instance instead. Threads are steered with latches, atomics and short sleeps, and
 * joined before results are compared. The failure case swaps the fatal error hook for one that
 * throws, which lets a broken store be probed repeatedly within one process.
 */
#include "settings/store.hpp"

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using settings::Settings;
using settings::SettingsStore;

struct FatalCalled {
    std::string text;
};

// Throwing leaves the fatal path by unwinding, so control returns to the test with the message
// text in hand.
void throwing_hook(const std::string& text) { throw FatalCalled{text}; }

TEST(SettingsStore, CopiesAreIndependent) {
    SettingsStore store;
    Settings copy = store.get();
    EXPECT_EQ(copy, Settings::defaults());

    store.update([](Settings& s) {
        s.seen_announcement_ids.push_back("x");
        s.locale = "it";
    });
    EXPECT_TRUE(copy.seen_announcement_ids.empty());  // taken before the change
    EXPECT_EQ(copy.locale, "en");

    copy.user_name = "changed";
    EXPECT_EQ(store.get().user_name, "");  // changing the copy leaves the store alone
    EXPECT_EQ(store.read([](const Settings& s) { return s.locale; }), "it");
}

TEST(SettingsStore, ChangeOnAWorkerIsSeenByTheNextRead) {
    SettingsStore store;
    std::thread worker([&] { store.update([](Settings& s) { s.storage_quota_bytes = 42; }); });
    worker.join();
    EXPECT_EQ(store.get().storage_quota_bytes, 42u);
}

TEST(SettingsStore, ConcurrentChangesAllLand) {
    SettingsStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                store.update([](Settings& s) { ++s.logo_position_x; });
                (void)store.get();
            }
        });
    }
    for (auto& t : threads) t.join();
    // The default position is 300, and 4 threads add 1000 each, giving 4300; an increment lost
    // between two writers would leave a smaller number.
    EXPECT_EQ(store.get().logo_position_x, 300 + 4000);
}

TEST(SettingsStore, WaitingWriterBlocksNewReaders) {
    SettingsStore store;
    std::latch reader_in(1);
    std::atomic<bool> release_reader{false};
    std::atomic<int> order{0};
    std::atomic<int> writer_at{-1};
    // -1 means the callback has not run yet; order hands out 0 to whichever of the two enters
    // first, then 1.
    std::atomic<int> late_reader_at{-1};

    std::thread first_reader([&] {
        store.read([&](const Settings&) {
            reader_in.count_down();
            while (!release_reader) std::this_thread::sleep_for(1ms);
            return 0;
        });
    });
    // The writer must start only once the first reader is inside, or it could finish without ever
    // waiting and the loop below would spin forever.
    reader_in.wait();
    std::thread writer([&] { store.update([&](Settings&) { writer_at = order++; }); });
    while (store.waiting_writers() == 0) std::this_thread::sleep_for(1ms);
    std::thread late_reader([&] { store.read([&](const Settings&) { return late_reader_at = order++; }); });

    // With a reader-preferring lock the late reader would get in beside the first one.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(late_reader_at.load(), -1);

    // Must come before the joins: the first reader spins on this flag, and the writer waits for
    // that reader to leave.
    release_reader = true;
    first_reader.join();
    writer.join();
    late_reader.join();
    EXPECT_EQ(writer_at.load(), 0);
    EXPECT_EQ(late_reader_at.load(), 1);
}

TEST(SettingsStore, FailureInsideAChangeBreaksTheStore) {
    util::set_fatal_error_hook(&throwing_hook);
    SettingsStore store;
    EXPECT_THROW(store.update([](Settings& s) {
        s.user_name = "half";
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_TRUE(store.broken());

    // Every later access ends the program through the fatal path; the lock is not left held.
    for (int i = 0; i < 2; ++i) {
        // The second round shows that the first round's throws left no lock behind, since a held
        // one would block here.
        try {
            (void)store.get();
            ADD_FAILURE() << "get on a broken store returned";
        } catch (const FatalCalled& f) {
            EXPECT_TRUE(f.text.starts_with("Quorvalen panic:\n")) << f.text;
        }
        EXPECT_THROW(store.update([](Settings&) {}), FatalCalled);
        EXPECT_THROW(store.replace(Settings::defaults()), FatalCalled);
        EXPECT_THROW((void)store.read([](const Settings& s) { return s.locale; }), FatalCalled);
    }
    util::set_fatal_error_hook(nullptr);
}

TEST(SettingsStore, ProcessWideStoreIsCreatedOnce) {
    std::vector<std::thread> threads;
    std::vector<SettingsStore*> seen(8);
    // The count must equal the number of threads, as each blocks until all 8 have arrived and then
    // they race for the first call.
    std::latch go(8);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            seen[i] = &settings::store();
        });
    }
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
