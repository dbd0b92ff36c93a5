// One window of the program drains the outboxes: a process that finds the outbox lock held runs
// no drain pass, while read-only passes (the outbox count) still run. Each case runs in a child
// process, since the outcome of a claim holds for the rest of a process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "cases/sync/drain_gate.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "support/deadline.hpp"
#include "support/flock_wait.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sync = cases::sync;

// Exit code: 1 claim, 2 a sending pass enters, 4 a read-only pass enters.
[[noreturn]] void claim_and_report(const std::filesystem::path& folder) {
    int code = sync::claim_outboxes(folder) ? 1 : 0;
    sync::DrainGate sending;
    sync::DrainGate counting(false);
    if (sending.enter()) code |= 2;
    if (counting.enter()) code |= 4;
    std::_Exit(code);
}

TEST(OutboxOwner, ASecondWindowLeavesTheDrainsToTheFirst) {
    test_support::TempDir dir;
    EXPECT_EXIT(claim_and_report(dir.path()), testing::ExitedWithCode(1 | 2 | 4), "");

    // Another process (here: this one, on its own open file) holds the lock.
    const int fd = ::open((dir.path() / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EXIT(claim_and_report(dir.path()), testing::ExitedWithCode(4), "");
    ::close(fd);
}

// A window that found the lock held (a second window, or a relaunched program that started
// before its predecessor ended) takes the drains over as soon as the holder lets go.
TEST(OutboxOwner, TheLockIsTakenOverWhenTheHolderEnds) {
    test_support::TempDir dir;
    EXPECT_EXIT(
        {
            const int fd = ::open((dir.path() / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(10);
            std::atomic<int> taken{0};
            int code = sync::claim_outboxes(dir.path(), [&] { taken.fetch_add(1); }) ? 1 : 0;
            if (sync::owns_outboxes()) code |= 2;
            // Once the claim waits in the kernel it cannot take over before the holder lets go.
            if (!test_support::wait_until([&] { return test_support::waits_for_flock(::getpid(), dir.path() / "outboxes.lock"); })) std::_Exit(11);
            if (taken.load() != 0) code |= 4;  // never while the holder keeps it
            ::close(fd);                         // the holder ends
            for (const test_support::Deadline patience; !patience.passed() && taken.load() == 0;) usleep(10'000);
            if (sync::owns_outboxes()) code |= 8;
            if (taken.load() == 1) code |= 16;
            sync::DrainGate sending;
            if (sending.enter()) code |= 32;
            std::_Exit(code);
        },
        testing::ExitedWithCode(8 | 16 | 32), "");
}

}  // namespace
