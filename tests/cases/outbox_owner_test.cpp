// One window of the program drains the outboxes: a process that finds the outbox lock held runs
// no drain pass, while read-only passes (the outbox count) still run. Each case runs in a child
// process, since the outcome of a claim holds for the rest of a process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cases/sync/drain_gate.hpp"
#include "cases/sync/outbox_owner.hpp"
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

}  // namespace
