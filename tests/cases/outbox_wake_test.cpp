// Two windows of the program share the outboxes: the one that holds the outbox lock drains them,
// the other only queues. Work queued in the other window (a case, a deletion) goes out at once
// through the holder, which idles meanwhile: no save of its own, no retry, no frame loop. Each
// window here is this test program run again with a child test selected, against one fake cloud.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/sync_counts.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

constexpr const char* kKeyVariable = "QRV_WAKE_KEY";
constexpr const char* kMarksVariable = "QRV_WAKE_MARKS";  // the folder of the stage marks
constexpr const char* kOwnerVariable = "QRV_WAKE_OWNER";  // how the draining window comes to drain
constexpr const char* kWorkVariable = "QRV_WAKE_WORK";    // what the queuing window queues
constexpr const char* kHeldVariable = "QRV_WAKE_HELD";    // set: nothing is sent before it queued
constexpr const char* kToken = "wake-token";
constexpr const char* kCase = "case-from-the-second-window";
constexpr const char* kVehicle = "vehicle-deleted-in-the-second-window";

// Stage marks the children leave, and the one the parent leaves for the draining window.
constexpr const char* kClaimed = "claimed";
constexpr const char* kListening = "listening";
constexpr const char* kTaken = "taken";
constexpr const char* kListenNow = "listen-now";
constexpr const char* kQueued = "queued";

void mark(const char* stage) { std::ofstream(fs::path(std::getenv(kMarksVariable)) / stage).put('x'); }

[[nodiscard]] fs::path config_dir() {
    const auto dir = cases::config_folder();
    if (!dir) std::_Exit(20);
    std::error_code ec;
    fs::create_directories(*dir, ec);
    return *dir;
}

// The window that drains: it claims the lock ("start"), or waits for it ("takeover"), or
// claims it but reads wakes only when the parent says so ("late", as a window whose start-up
// housekeeping still runs). Then it idles until it is killed.
TEST(OutboxWakeChild, DrainingWindow) {
    const char* key = std::getenv(kKeyVariable);
    const char* how = std::getenv(kOwnerVariable);
    if (key == nullptr || how == nullptr || std::getenv(kMarksVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the draining window of the outbox wake test";
    }
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    const std::string mode = how;
    const bool claimed = sync::claim_outboxes(config_dir(), [] { mark(kTaken); });
    if (claimed != (mode != "takeover")) std::_Exit(10);
    mark(kClaimed);
    if (mode == "late") {
        const fs::path go = fs::path(std::getenv(kMarksVariable)) / kListenNow;
        if (!test_support::wait_until([&] { return fs::exists(go); })) std::_Exit(11);
    }
    sync::listen_for_outbox_wakes(sync::kick_all_drains);
    mark(kListening);
    for (;;) ::pause();
}

// The window that queues: it finds the lock held, then queues a case and runs the case drain,
// as a save does, or queues the deletion of a vehicle and runs the delete drain's thread body, as
// a deletion does. Then its own count of waiting changes, which its toolbar shows, must come back
// to nothing once the other window has sent the work.
TEST(OutboxWakeChild, QueuingWindow) {
    const char* key = std::getenv(kKeyVariable);
    const char* work = std::getenv(kWorkVariable);
    if (key == nullptr || work == nullptr) GTEST_SKIP() << "runs only as the queuing window of the outbox wake test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    if (sync::claim_outboxes(config_dir())) std::_Exit(10);
    if (std::string_view(work) == "deletion") {
        if (!sync::write_tombstone({sync::VehicleTombstone{kVehicle}})) std::_Exit(12);
        sync::delete_drain_thread_body();
    } else {
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        if (!sync::enqueue_case_payload(p)) std::_Exit(12);
        sync::drain_case_outbox();
    }
    // While the other window does not listen yet, the work is counted here first.
    const auto counted = [] { return cases::sync::sync_counts().pending_changes.load(); };
    if (std::getenv(kHeldVariable) != nullptr && !test_support::wait_until([&] { return counted() == 1; })) {
        std::_Exit(13);
    }
    mark(kQueued);
    if (!test_support::wait_until([&] { return counted() == 0; })) std::_Exit(14);
    std::_Exit(0);
}

struct WakeCase {
    const char* name;
    const char* owner;  // kOwnerVariable's value
    const char* work;   // kWorkVariable's value

    friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
};

class OutboxWake : public ::testing::TestWithParam<WakeCase> {};

TEST_P(OutboxWake, WorkQueuedInTheOtherWindowGoesOutThroughTheIdleDrainingWindowAndItsCountFollows) {
    const WakeCase& c = GetParam();
    const std::string owner_mode = c.owner;
    test_support::PrivateHome home;
    test_support::FakeCloud cloud;
    cases::crypto::SecretKey key;
    cases::crypto::random_bytes(key.data(), key.size());
    const fs::path marks = home / "marks";
    fs::create_directories(marks);
    const auto config = cases::config_folder();
    ASSERT_TRUE(config);
    fs::create_directories(*config);
    const test_support::ChildVariables shared = {{kKeyVariable, test_support::key_hex(key)},
                                                 {kMarksVariable, marks.string()},
                                                 {cases::api::kApiBaseVariable, cloud.base_url()},
                                                 {cases::api::kAccessTokenVariable, kToken}};

    // For a take-over, a window that ends later holds the lock when the draining one starts.
    int holder = -1;
    if (owner_mode == "takeover") {
        holder = ::open((*config / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    test_support::ChildVariables owner_vars = shared;
    owner_vars.emplace_back(kOwnerVariable, owner_mode);
    test_support::TestChild draining("OutboxWakeChild.DrainingWindow", owner_vars);
    ASSERT_TRUE(draining.started()) << draining.started().error();
    auto reached = [&](const char* stage) {
        return test_support::wait_until([&] { return fs::exists(marks / stage) || !draining.running(); }) &&
               fs::exists(marks / stage);
    };
    ASSERT_TRUE(reached(owner_mode == "late" ? kClaimed : kListening)) << "the draining window did not start";
    if (holder >= 0) {
        ::close(holder);  // the earlier window ends
        ASSERT_TRUE(reached(kTaken)) << "the lock was not taken over";
    }

    test_support::ChildVariables queuing_vars = shared;
    queuing_vars.emplace_back(kWorkVariable, c.work);
    if (owner_mode == "late") queuing_vars.emplace_back(kHeldVariable, "1");
    test_support::TestChild queuing("OutboxWakeChild.QueuingWindow", queuing_vars);
    ASSERT_TRUE(queuing.started()) << queuing.started().error();
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(marks / kQueued) || !queuing.running(); }) &&
                fs::exists(marks / kQueued))
        << "the other window did not queue its work";
    if (owner_mode == "late") std::ofstream(marks / kListenNow).put('x');

    const std::string deletion = std::string("/cases/vehicles/") + kVehicle;
    const auto went_out = [&] {
        if (std::string_view(c.work) == "case") return cloud.case_count() == 1;
        for (const auto& r : cloud.requests()) {
            if (r.method == "DELETE" && r.target == deletion) return true;
        }
        return false;
    };
    EXPECT_TRUE(test_support::wait_until(went_out)) << "the " << c.work << " stayed queued while the draining window idled";
    EXPECT_TRUE(draining.running());
    const auto ended = queuing.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0)
        << "code " << ended->code << " signal " << ended->signal
        << (ended->code == 14 ? ": the queuing window still counts the work the other window sent" : "");
}

INSTANTIATE_TEST_SUITE_P(Windows, OutboxWake,
                         ::testing::Values(WakeCase{"DrainsFromItsStart", "start", "case"},
                                           WakeCase{"TookTheLockOver", "takeover", "case"},
                                           WakeCase{"ReadsWakesAfterItsHousekeeping", "late", "case"},
                                           WakeCase{"ADeletion", "start", "deletion"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
