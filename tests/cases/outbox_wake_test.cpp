// Two windows of the program share the outboxes: the one that holds the outbox lock drains them,
// the other only queues. Work queued in the other window (a case, a deletion) goes out at once
// through the holder, whether it idles meanwhile (no save of its own, no retry, no frame loop) or
// is in the middle of a long media upload. Each window here is this test program run again with
// a child test selected, against one fake cloud.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cases/media/outbox.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/sync_counts.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

constexpr const char* kOwnerVariable = "QRV_WAKE_OWNER";  // how the draining window comes to drain
constexpr const char* kWorkVariable = "QRV_WAKE_WORK";    // what the queuing window queues
constexpr const char* kHeldVariable = "QRV_WAKE_HELD";    // set: nothing is sent before it queued
constexpr const char* kFollowVariable = "QRV_WAKE_FOLLOW";  // set: the window queues, sent late
constexpr const char* kCase = "case-from-the-second-window";
constexpr const char* kVehicle = "vehicle-deleted-in-the-second-window";
// A picture of a case the cloud knows, waiting in the media outbox for the draining window.
constexpr const char* kPicture = "picture-of-a-delivered-case";
constexpr const char* kPictureCase = "case-delivered-earlier";
constexpr const char* kPictureCaseId = "srv-case-delivered-earlier";

// Stage marks the children leave, and the ones the parent leaves for the draining window.
constexpr const char* kClaimed = "claimed";
constexpr const char* kListening = "listening";
constexpr const char* kTaken = "taken";
constexpr const char* kListenNow = "listen-now";
constexpr const char* kQueued = "queued";
constexpr const char* kReportIdle = "report-idle";
constexpr const char* kIdle = "idle";

// How soon work queued in one window is in the cloud when the other one reads its wake at once:
// far below the draining window's limit on a held request, which would end the upload.
constexpr std::chrono::seconds kSoon{10};

using test_support::mark_stage;
using test_support::stage_marked;
using test_support::TwoWindows;

// The window that drains: it claims the lock ("start"), or waits for it ("takeover"), or claims
// it but acts on wakes only when the parent says so ("late", as a window whose start-up
// housekeeping still runs), or claims it and acts on wakes from the start of its start-up run of
// all drains ("startup"). A wake starts the drains as the program's does. Then it idles until it
// is killed; asked, it reports once no drain runs or waits to run any more.
TEST(OutboxWakeChild, DrainingWindow) {
    const char* how = std::getenv(kOwnerVariable);
    if (!test_support::in_window_child() || how == nullptr) {
        GTEST_SKIP() << "runs only as the draining window of the outbox wake test";
    }
    cases::CloudEnv env =
        test_support::keyed_cloud_env(test_support::key_from_hex(std::getenv(test_support::kWindowKeyVariable)));
    env.media_timeout = std::chrono::minutes(10);  // a held upload lasts as long as the parent holds it
    cases::set_cloud_env(std::move(env));
    const std::string mode = how;
    const bool claimed = sync::claim_outboxes(test_support::window_config_dir(), [] { mark_stage(kTaken); });
    if (claimed != (mode != "takeover")) std::_Exit(10);
    mark_stage(kClaimed);
    const auto listen = [] {
        sync::listen_for_outbox_wakes(sync::start_all_drains);
        mark_stage(kListening);
    };
    if (mode == "startup") {
        sync::startup_sync_run({}, listen);
    } else {
        if (mode == "late" && !test_support::wait_until([] { return stage_marked(kListenNow); })) std::_Exit(11);
        listen();
    }
    while (!stage_marked(kReportIdle)) (void)test_support::wait_until([] { return stage_marked(kReportIdle); });
    if (!test_support::wait_until(
            [] { return sync::drain_passes_running() == 0 && sync::outbox_scans_outstanding() == 0; })) {
        std::_Exit(12);
    }
    mark_stage(kIdle);
    for (;;) ::pause();
}

// The window that queues: it finds the lock held, then queues a case and runs the case drain,
// as a save does, or queues the deletion of a vehicle and runs the delete drain's thread body, as
// a deletion does. Then its own count of waiting changes, which its toolbar shows, must come back
// to nothing once the other window has sent the work.
TEST(OutboxWakeChild, QueuingWindow) {
    const char* work = std::getenv(kWorkVariable);
    if (!test_support::in_window_child() || work == nullptr) {
        GTEST_SKIP() << "runs only as the queuing window of the outbox wake test";
    }
    test_support::install_window_cloud_env();
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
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
    mark_stage(kQueued);
    if (!test_support::wait_until([&] { return counted() == 0; })) std::_Exit(14);
    std::_Exit(0);
}

// The queuing window has ended, its count of waiting changes back to nothing.
void expect_queuing_window_done(test_support::TestChild& queuing) {
    const auto ended = queuing.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0)
        << "code " << ended->code << " signal " << ended->signal
        << (ended->code == 14 ? ": the queuing window still counts the work the other window sent" : "");
}

// A window that does not drain queues a case that the window that drains does not send for a
// while (it is offline, or busy with one long clip): it follows the other window past its
// intervals, at the slow pace, and its count falls to nothing once the case is sent after all,
// without a change of its own; then the follow ends.
TEST(OutboxWakeChild, FollowingWindow) {
    if (!test_support::in_window_child() || std::getenv(kFollowVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the following window of the outbox wake test";
    }
    using namespace std::chrono_literals;
    test_support::install_window_cloud_env();
    sync::set_follow_steps_for_tests({10ms, 20ms, 40ms});
    // Each scan of the outboxes asks the media side once which cases have media waiting.
    static std::atomic<uint32_t> scans{0};
    sync::MediaSide counting;
    counting.cases_with_media = [] {
        scans.fetch_add(1);
        return std::make_shared<const std::unordered_set<std::string>>();
    };
    sync::set_media_side(std::move(counting));
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    cases::CasePayload p;
    p.client_uuid = kCase;
    p.status = "saved";
    if (!sync::enqueue_case_payload(p)) std::_Exit(12);
    sync::drain_case_outbox();
    // Well past the three intervals: the count has stayed the same over the longest one.
    if (!test_support::wait_until([] { return scans.load() >= 8; }, kSoon)) std::_Exit(13);
    if (sync::sync_counts().pending_changes.load() != 1) std::_Exit(14);
    // The window that drains sends the case now: it leaves the outbox.
    const auto dir = sync::case_outbox_dir();
    if (!dir) std::_Exit(15);
    const auto record = sync::case_record_path(*dir, kCase);
    std::error_code ec;
    if (!record || !fs::remove(*record, ec)) std::_Exit(15);
    if (!test_support::wait_until([] { return sync::sync_counts().pending_changes.load() == 0; }, kSoon)) {
        std::_Exit(16);
    }
    if (!test_support::threads_ended("cases-outbox-follow", kSoon)) std::_Exit(17);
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
    TwoWindows w;
    ASSERT_TRUE(w.ready());

    // For a take-over, a window that ends later holds the lock when the draining one starts.
    int holder = -1;
    if (owner_mode == "takeover") {
        holder = ::open((w.config / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    test_support::TestChild draining("OutboxWakeChild.DrainingWindow", w.variables(kOwnerVariable, owner_mode));
    ASSERT_TRUE(draining.started()) << draining.started().error();
    ASSERT_TRUE(w.reached(draining, owner_mode == "late" ? kClaimed : kListening)) << "the draining window did not start";
    if (holder >= 0) {
        ::close(holder);  // the earlier window ends
        ASSERT_TRUE(w.reached(draining, kTaken)) << "the lock was not taken over";
    }

    test_support::ChildVariables queuing_vars = w.variables(kWorkVariable, c.work);
    if (owner_mode == "late") queuing_vars.emplace_back(kHeldVariable, "1");
    test_support::TestChild queuing("OutboxWakeChild.QueuingWindow", queuing_vars);
    ASSERT_TRUE(queuing.started()) << queuing.started().error();
    ASSERT_TRUE(w.reached(queuing, kQueued)) << "the other window did not queue its work";
    if (owner_mode == "late") w.mark_for_children(kListenNow);

    const std::string deletion = std::string("/cases/vehicles/") + kVehicle;
    const auto went_out = [&] {
        if (std::string_view(c.work) == "case") return w.cloud.case_count() == 1;
        for (const auto& r : w.cloud.requests()) {
            if (r.method == "DELETE" && r.target == deletion) return true;
        }
        return false;
    };
    EXPECT_TRUE(test_support::wait_until(went_out)) << "the " << c.work << " stayed queued while the draining window idled";
    EXPECT_TRUE(draining.running());
    expect_queuing_window_done(queuing);
}

INSTANTIATE_TEST_SUITE_P(Windows, OutboxWake,
                         ::testing::Values(WakeCase{"DrainsFromItsStart", "start", "case"},
                                           WakeCase{"TookTheLockOver", "takeover", "case"},
                                           WakeCase{"ReadsWakesAfterItsHousekeeping", "late", "case"},
                                           WakeCase{"ADeletion", "start", "deletion"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutboxWake, AWindowWhoseWorkIsSentLateStillSeesItsCountFall) {
    TwoWindows w;
    ASSERT_TRUE(w.ready());
    // The window that drains holds the lock; the following window stands in for it at the end.
    const int holder = ::open((w.config / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    test_support::TestChild following("OutboxWakeChild.FollowingWindow", w.variables(kFollowVariable, "1"));
    ASSERT_TRUE(following.started()) << following.started().error();
    const auto ended = following.wait();
    ::close(holder);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0)
        << "code " << ended->code << " signal " << ended->signal
        << (ended->code == 13   ? ": the window stopped following while its case waited"
            : ended->code == 16 ? ": the window's count kept the case the other window sent"
                                : "");
}

struct UploadCase {
    const char* name;
    const char* owner;  // kOwnerVariable's value: "start" (a wake starts the upload) or "startup"

    friend void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }
};

class OutboxWakeDuringUpload : public ::testing::TestWithParam<UploadCase> {};

// The draining window is in a long upload of a picture, which the cloud holds at its first step:
// a case the other window saves meanwhile goes out within seconds all the same, and wakes keep
// being read; a burst of them costs one more pass over the picture, after the upload.
TEST_P(OutboxWakeDuringUpload, ACaseFromTheOtherWindowGoesOutAtOnceAndABurstOfWakesCostsOneMorePass) {
    const std::string owner_mode = GetParam().owner;
    TwoWindows w;
    ASSERT_TRUE(w.ready());
    cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
    const auto folder = cases::media_outbox::dir();
    ASSERT_TRUE(folder) << folder.error();
    const auto staged = cases::media_outbox::stage(
        *folder, {kPicture, kPictureCase, "capture-of-the-picture", "screenshot", "image/png", std::nullopt},
        std::vector<uint8_t>(64, 7));
    ASSERT_TRUE(staged) << staged.error();
    sync::mark_case_delivered(kPictureCase, kPictureCaseId);

    // The first upload waits at its presign until the test lets it go; every upload is then
    // refused, so that the picture stays queued and each pass over it asks exactly once.
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    const std::string presign = std::string("/cases/") + kPictureCaseId + "/media/presign";
    const test_support::FakeCloud::Reply refused{.status = 400, .body = R"({"error":"rejected"})"};
    test_support::FakeCloud::Reply holding = refused;
    holding.hold = [&] {
        held = true;
        (void)test_support::wait_until([&] { return released.load(); });
    };
    w.cloud.script("POST", presign, holding);
    w.cloud.script("POST", presign, refused, 100);
    struct Release {
        std::atomic<bool>& released;
        ~Release() { released = true; }
    } release_on_every_way_out{released};
    const auto presigns = [&] {
        size_t n = 0;
        for (const auto& r : w.cloud.requests()) n += r.method == "POST" && r.target == presign;
        return n;
    };

    test_support::TestChild draining("OutboxWakeChild.DrainingWindow", w.variables(kOwnerVariable, owner_mode));
    ASSERT_TRUE(draining.started()) << draining.started().error();
    ASSERT_TRUE(w.reached(draining, kClaimed)) << "the draining window did not start";
    const fs::path fifo = w.config / "outboxes.wake";
    const int wake = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(wake, 0);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_wake{wake};
    // Without a start-up run, the picture goes as a window that stored it wakes this one.
    if (owner_mode == "start") {
        ASSERT_EQ(::write(wake, "\1", 1), 1);
    }
    ASSERT_TRUE(test_support::wait_until([&] { return held.load() || !draining.running(); }) && held.load())
        << "the draining window did not start the upload";

    test_support::TestChild queuing("OutboxWakeChild.QueuingWindow", w.variables(kWorkVariable, "case"));
    ASSERT_TRUE(queuing.started()) << queuing.started().error();
    ASSERT_TRUE(w.reached(queuing, kQueued)) << "the other window did not queue its case";
    EXPECT_TRUE(test_support::wait_until([&] { return w.cloud.case_count() == 1; }, kSoon))
        << "the case waited for the upload";

    const std::string burst(32 * 1024, '\1');
    size_t written = 0;
    while (written < burst.size()) {
        const ssize_t n = ::write(wake, burst.data() + written, burst.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    EXPECT_EQ(written, burst.size());
    const auto unread = [wake] {
        int n = 0;
        return ::ioctl(wake, FIONREAD, &n) == 0 ? n : -1;
    };
    EXPECT_TRUE(test_support::wait_until([&] { return unread() == 0; }, kSoon))
        << "wakes were not read while the upload ran";
    EXPECT_EQ(presigns(), 1u);

    released = true;
    ASSERT_TRUE(test_support::wait_until([&] { return presigns() >= 2; })) << "no pass followed the wakes";
    w.mark_for_children(kReportIdle);
    ASSERT_TRUE(w.reached(draining, kIdle)) << "the drains did not come to rest";
    // The burst took eight reads or more. It cost the one pass it asked for after the held one,
    // and at most two more where the drains started by the last reads met the end of the held
    // pass: never a pass per read.
    EXPECT_LE(presigns(), 4u) << "each wake read cost a pass of its own";
    EXPECT_TRUE(draining.running());
    expect_queuing_window_done(queuing);
}

INSTANTIATE_TEST_SUITE_P(Windows, OutboxWakeDuringUpload,
                         ::testing::Values(UploadCase{"StartedByAWake", "start"},
                                           UploadCase{"InItsStartUpRun", "startup"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
