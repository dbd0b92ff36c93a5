// The lock of a record folder holds in every window: while the window that drains settles the
// payload it sent (its compare-and-delete under the case outbox's lock), a save in another window
// does not write the case's record, so the newer payload is never deleted in place of the one
// sent. The other window is this test program run again with the child test selected.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/flock_wait.hpp"
#include "support/log_capture.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

constexpr const char* kKeyVariable = "QRV_OUTBOX_LOCK_KEY";    // the data key, as hex
constexpr const char* kMarkVariable = "QRV_OUTBOX_LOCK_MARK";  // made once the save is written
constexpr const char* kDirVariable = "QRV_OUTBOX_LOCK_DIR";   // the folder whose lock is held
constexpr const char* kCase = "case-saved-in-another-window";

cases::CasePayload payload(const char* symptom) {
    cases::CasePayload p;
    p.client_uuid = kCase;
    p.status = "saved";
    p.symptom = symptom;
    return p;
}

// The other window: saves the case once, then marks it.
TEST(OutboxLockChild, SavesTheCase) {
    const char* key = std::getenv(kKeyVariable);
    const char* mark = std::getenv(kMarkVariable);
    if (key == nullptr || mark == nullptr) GTEST_SKIP() << "runs only as the other window of the outbox lock test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    if (!sync::enqueue_case_payload(payload("the later save"))) std::_Exit(10);
    if (!fs::create_directory(mark)) std::_Exit(11);
    std::_Exit(0);
}

// The other window takes the lock, marks that it holds it and waits to be killed.
TEST(OutboxLockChild, DiesHoldingTheLock) {
    const char* dir = std::getenv(kDirVariable);
    const char* mark = std::getenv(kMarkVariable);
    if (dir == nullptr || mark == nullptr) GTEST_SKIP() << "runs only as the other window of the outbox lock test";
    sync::folder_lock(dir).lock();
    if (!fs::create_directory(mark)) std::_Exit(11);
    std::this_thread::sleep_for(std::chrono::minutes(5));
    std::_Exit(12);
}

TEST(RecordFolderLock, HoldsInEveryWindow) {
    const test_support::PrivateHome home;
    cases::crypto::SecretKey key;
    cases::crypto::random_bytes(key.data(), key.size());
    cases::set_cloud_env(test_support::keyed_cloud_env(key));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("the save sent")));
    const fs::path dir = *sync::case_outbox_dir();
    const fs::path record = *sync::case_record_path(dir, kCase);
    const std::string sent = *sync::open_sealed_file(record, sync::kMaxCasePayloadBytes);
    const fs::path mark = home / "saved";
    {
        // The drain settles what it sent: the record is looked at and removed under the lock.
        std::unique_lock settling(sync::folder_lock(dir));
        test_support::TestChild other("OutboxLockChild.SavesTheCase",
                                      {{kKeyVariable, test_support::key_hex(key)}, {kMarkVariable, mark.string()}});
        ASSERT_TRUE(other.started()) << other.started().error();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(fs::exists(mark)) << "the other window wrote the record while the drain settled it";
        EXPECT_EQ(sync::open_sealed_file(record, sync::kMaxCasePayloadBytes), sent);
        settling.unlock();
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(mark) || !other.running(); }));
        EXPECT_TRUE(fs::exists(mark));
    }
    // The settle that follows the later save keeps it.
    sync::remove_if_unchanged(record, sent);
    EXPECT_TRUE(fs::exists(record)) << "the later save was deleted in place of the one sent";
    cases::set_cloud_env(cases::CloudEnv::system());
}

// A window killed while it holds the lock does not hold it any more: the next window takes it.
TEST(RecordFolderLock, GoesWithAWindowKilledWhileItHoldsIt) {
    const test_support::PrivateHome home;
    const fs::path dir = home / "records";
    fs::create_directories(dir);
    const fs::path mark = home / "holding";
    test_support::TestChild other("OutboxLockChild.DiesHoldingTheLock", {{kDirVariable, dir.string()}, {kMarkVariable, mark.string()}});
    ASSERT_TRUE(other.started()) << other.started().error();
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(mark) || !other.running(); }));
    ASSERT_TRUE(fs::exists(mark));
    // Left to itself: a lock that is never given up would hold the test forever.
    const auto taken = std::make_shared<std::atomic<bool>>(false);
    std::thread([dir, taken] {
        std::lock_guard held(sync::folder_lock(dir));
        *taken = true;
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(*taken) << "taken while the other window held it";
    ASSERT_TRUE(other.kill());
    EXPECT_TRUE(test_support::wait_until([&] { return taken->load(); })) << "the killed window still holds it";
}

// The lock is taken on the file that bears its name when it is taken. Another window that opens
// the name afresh after the file was replaced (or removed and made again) takes the new file, and
// so does this window: a window that opened the old file before, or that waited for it while it
// was replaced, does not go in beside the other one.
TEST(RecordFolderLock, FollowsItsFileWhenTheFileIsReplaced) {
    enum class When { BetweenTwoTakes, WhileThisWindowWaits };
    for (const When when : {When::BetweenTwoTakes, When::WhileThisWindowWaits}) {
        SCOPED_TRACE(when == When::BetweenTwoTakes ? "between two takes" : "while this window waits for it");
        const test_support::PrivateHome home;
        const fs::path dir = home / "records";
        fs::create_directories(dir);
        const fs::path file = home / "records.records.lock";
        // This window has taken the lock once: it keeps the file open.
        { std::lock_guard once(sync::folder_lock(dir)); }
        std::optional<test_support::TestChild> first;
        const auto taken = std::make_shared<std::atomic<bool>>(false);
        const auto done = std::make_shared<std::atomic<bool>>(false);
        const auto take = [&] {
            std::thread([dir, taken, done] {
                std::unique_lock held(sync::folder_lock(dir));
                *taken = true;
                (void)test_support::wait_until([&] { return done->load(); });
            }).detach();
        };
        if (when == When::WhileThisWindowWaits) {
            first.emplace("OutboxLockChild.DiesHoldingTheLock",
                          test_support::ChildVariables{{kDirVariable, dir.string()}, {kMarkVariable, (home / "first").string()}});
            ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(home / "first") || !first->running(); }));
            ASSERT_TRUE(fs::exists(home / "first"));
            take();
            ASSERT_TRUE(test_support::wait_until([&] { return test_support::waits_for_flock(::getpid(), file); }))
                << "this window never waited for the lock";
        }
        // Another process replaces the file, and another window takes the lock on the new one.
        const fs::path fresh = home / "fresh";
        std::ofstream(fresh).put('\n');
        fs::rename(fresh, file);
        test_support::TestChild second("OutboxLockChild.DiesHoldingTheLock",
                                       {{kDirVariable, dir.string()}, {kMarkVariable, (home / "second").string()}});
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(home / "second") || !second.running(); }));
        ASSERT_TRUE(fs::exists(home / "second"));
        if (first) ASSERT_TRUE(first->kill());
        else take();

        // This window waits for the other one on the file of that name now.
        EXPECT_TRUE(test_support::wait_until([&] { return taken->load() || test_support::waits_for_flock(::getpid(), file); }));
        EXPECT_FALSE(taken->load()) << "taken while another window held the lock on the file of that name";
        ASSERT_TRUE(second.kill());
        EXPECT_TRUE(test_support::wait_until([&] { return taken->load(); }));
        *done = true;
    }
}

// A lock file that cannot be opened leaves the lock to this window alone: the log says so once for
// the folder, not at every take.
TEST(RecordFolderLock, SaysOnceWhenItHoldsInThisWindowOnly) {
    const test_support::PrivateHome home;
    const fs::path dir = home / "records";
    fs::create_directories(dir);
    fs::create_directories(home / "records.records.lock");  // no file can be opened under that name
    test_support::LogCapture log("cases::sync");
    for (int i = 0; i < 3; ++i) std::lock_guard held(sync::folder_lock(dir));
    size_t said = 0;
    for (const std::string& line : log.lines()) said += line.find("records.records.lock") != std::string::npos;
    EXPECT_EQ(said, 1u);
    EXPECT_TRUE(log.logged(spdlog::level::warn, {"records.records.lock", "this window only"}));
}

}  // namespace

