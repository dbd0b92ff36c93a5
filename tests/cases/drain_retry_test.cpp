// Drain runs that no user action starts, against the fake cloud: the start-up run sends what an
// earlier session left queued; while the cloud is away the runs come back on a doubling
// back-off until the work is delivered, and then nothing more runs; answers that say nothing
// about the cloud being away, and empty outboxes, arm nothing; the cloud retry mark moves with
// each run and each fresh start of the back-off, and only then.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "cases/api/failure_marker.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"

namespace {

namespace sync = cases::sync;
using namespace std::chrono_literals;
using Reply = test_support::FakeCloud::Reply;
using test_support::wait_until;

const Reply kDropped{.drop = true};

class DrainRetry : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        sync::disarm_retry();
        sync::set_retry_timings({40ms, 160ms});
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    }
    void TearDown() override {
        sync::disarm_retry();
        sync::set_retry_timings({});
        sync::set_retry_run({});
        (void)wait_until([] { return sync::drain_passes_running() == 0; });
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        CloudTest::TearDown();
    }

    static void queue_case(const std::string& uuid) {
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    size_t case_posts() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "POST" && r.target == "/cases";
        return n;
    }
};

// The timer's runs are the program's own run of all drains, the first of them held until the
// test lets it go: the first back-off (40 ms here) may run out while the start-up run still
// goes through the drains after the case drain on a busy machine, and the retry's POST would
// then be counted as the start-up run's.
struct HeldFirstRetry {
    std::atomic<int> begun{0};
    std::atomic<bool> released{false};
};

TEST_F(DrainRetry, StartUpSendsEarlierWorkAndRetriesUntilTheCloudIsBack) {
    // Left queued by an earlier session; the cloud is down when the program starts.
    queue_case("c1");
    queue_case("c2");
    cloud_.set_outage(kDropped);
    const auto held = std::make_shared<HeldFirstRetry>();
    sync::set_retry_run([held] {
        if (held->begun.fetch_add(1) == 0) (void)wait_until([&] { return held->released.load(); });
        sync::kick_all_drains();
    });
    int housekeeping = 0;
    sync::startup_sync_run([&] {
        ++housekeeping;
        EXPECT_EQ(cloud_.request_count(), 0u);  // the housekeeping comes before any drain
    });
    EXPECT_EQ(housekeeping, 1);
    EXPECT_EQ(case_posts(), 1u);  // the first POST fails and ends the pass
    EXPECT_EQ(cloud_.case_count(), 0u);
    // The failure armed a run, which comes without any action.
    EXPECT_TRUE(wait_until([&] { return held->begun.load() == 1; }));
    held->released = true;

    // The retries come without any action and wait longer each time, up to the cap. A case whose
    // POST got no answer is asked about before it goes again, so a retry may make no POST.
    ASSERT_TRUE(wait_until([&] { return cloud_.request_count() >= 4; }));
    EXPECT_TRUE(wait_until([] { return sync::retry_backoff() == 160ms; }));
    EXPECT_EQ(cloud_.case_count(), 0u);

    cloud_.set_outage(std::nullopt);
    ASSERT_TRUE(wait_until([&] { return cloud_.case_count() == 2u; }));
    EXPECT_TRUE(wait_until([] { return sync::sync_counts().pending_changes.load() == 0u; }));
    EXPECT_FALSE(sync::retry_due_in());
    EXPECT_FALSE(sync::retry_armed());
    EXPECT_EQ(sync::retry_backoff(), 40ms);  // a call that got through starts the back-off over

    // Nothing queued, nothing armed: once the run that delivered the cases has ended, no further
    // request comes. The pause only gives a wrongly armed run (due within the 160 ms cap) the
    // time to show itself.
    ASSERT_TRUE(wait_until([] { return sync::drain_passes_running() == 0; }));
    const size_t seen = cloud_.request_count();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(cloud_.request_count(), seen);
    EXPECT_EQ(sync::delivered_external_id("c1").has_value(), true);
    sync::set_retry_run({});
}

TEST_F(DrainRetry, OnlyACloudThatIsAwayArmsARun) {
    struct Case {
        const char* name;
        std::optional<Reply> outage;
        bool queued;
        bool armed;
    };
    const Case table[] = {
        {"no connection", kDropped, true, true},
        {"server fault", Reply{.status = 503}, true, true},
        {"rate limited", Reply{.status = 429}, true, true},
        {"case refused", Reply{.status = 400, .body = R"({"error":"invalid_body"})"}, true, false},
        {"empty outboxes, cloud down", kDropped, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        sync::disarm_retry();
        std::filesystem::remove_all(config_dir() / "cases-outbox");
        if (c.queued) queue_case("c-" + std::string(c.name));
        cloud_.set_outage(c.outage);
        const size_t before = cloud_.request_count();
        sync::set_retry_timings({10s, 10s});  // armed, but not run within the test
        sync::kick_all_drains();
        EXPECT_EQ(cloud_.request_count() > before, c.queued);
        EXPECT_EQ(sync::retry_due_in().has_value(), c.armed);
        EXPECT_EQ(sync::retry_armed(), c.armed);
    }
    cloud_.set_outage(std::nullopt);
}

// A reply that the connection drops partway is a network failure in every drain: the work
// stays queued and a run is armed, as after a 5xx. A reply body that stalls past the time limit
// is no answer to read either. A call that reads no reply body is settled by its status once
// the whole head has arrived.
TEST_F(DrainRetry, ACutReplyLeavesTheWorkQueuedAndArmsARun) {
    install(true, true, 800ms);  // a stalled body runs out of time soon
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 90\r\n\r\n";
    const std::string half_body = R"({"externalId":"srv-)";
    struct Cut {
        const char* name;
        Reply reply;
        bool in_head;
    };
    const Cut cuts[] = {
        {"cut in the status line", {.raw = "HTTP/1.1 20"}, true},
        {"cut in the head", {.raw = "HTTP/1.1 200 OK\r\nContent-Type: appl"}, true},
        {"cut in the body", {.raw = head + half_body}, false},
        {"body stalls past the limit", {.raw = head + half_body, .raw_hold_ms = 2000}, false},
    };
    const cases::MediaMeta media{.media_client_uuid = "m1",
                                 .case_client_uuid = "c-media",
                                 .capture_client_uuid = "cap1",
                                 .kind = "screenshot",
                                 .content_type = "image/png",
                                 .duration_ms = std::nullopt};
    struct Drain {
        const char* name;
        const char* method;
        const char* path;
        std::function<void()> queue;
        std::function<void()> run;
        std::function<bool()> queued;
        bool reads_reply;
    };
    const Drain drains[] = {
        {"cases", "POST", "/cases", [] { queue_case("c1"); }, sync::drain_case_outbox,
         [] { return sync::has_queued_case("c1"); }, true},
        {"media", "POST", "/cases/srv-m/media/presign",
         [&] {
             sync::mark_case_delivered("c-media", "srv-m");
             ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), media, std::vector<uint8_t>(64, 7)));
         },
         sync::drain_media_outbox, [] { return cases::media_outbox::read_all(*cases::media_outbox::dir())->size() == 1; },
         true},
        {"deletes", "DELETE", "/cases/srv-d", [] { ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"c-d", "srv-d"}})); },
         sync::drain_delete_outbox, [] { return sync::load_tombstones(*sync::delete_outbox_dir())->size() == 1; }, false},
        {"vehicle edits", "POST", "/cases/vehicles/veh-1",
         [] { ASSERT_TRUE(sync::queue_vehicle_op({"veh-1", "NEW-1", "OLD-0", "Fiat", "Uno", ""})); },
         sync::drain_vehicle_outbox, [] { return !sync::pending_vehicle_ops().empty(); }, false},
        {"problem edits", "POST", "/cases/problems/p-1/status",
         [] { ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p-1", "resolved", ""}})); },
         sync::drain_problem_outbox, [] { return !sync::pending_problem_ops().empty(); }, false},
    };
    sync::set_retry_timings({10s, 10s});  // armed, but not run within the test
    for (const Drain& d : drains) {
        for (const Cut& c : cuts) {
            if (c.reply.raw_hold_ms > 0 && !d.reads_reply) continue;  // the status settles it, as above
            SCOPED_TRACE(std::string(d.name) + ", " + c.name);
            sync::disarm_retry();
            for (const char* folder : {"cases-outbox", "cases-media-outbox", "cases-delete-outbox", "cases-vehicle-outbox",
                                       "cases-problem-outbox", "cases-unanswered"}) {
                std::filesystem::remove_all(config_dir() / folder);
            }
            d.queue();
            cloud_.script(d.method, d.path, c.reply);
            const size_t before = cloud_.request_count();
            d.run();
            ASSERT_EQ(cloud_.request_count(), before + 1);
            const bool kept = c.in_head || d.reads_reply;
            EXPECT_EQ(d.queued(), kept);
            EXPECT_EQ(sync::retry_armed(), kept);
        }
    }
}

TEST_F(DrainRetry, NoAccountSendsNothingAndArmsNothing) {
    install(false);
    queue_case("c1");
    sync::kick_all_drains();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_FALSE(sync::retry_due_in());
}

TEST_F(DrainRetry, AWaitTheServerAskedForWins) {
    sync::set_retry_timings({10s, 600s});
    sync::note_cloud_away();
    const auto plain = sync::retry_due_in();
    ASSERT_TRUE(plain);
    EXPECT_LE(*plain, 10s);
    // A later wait the server asked for moves the armed run; an earlier one does not.
    sync::note_cloud_away(100s);
    EXPECT_GT(*sync::retry_due_in(), 90s);
    sync::note_cloud_away(1s);
    EXPECT_GT(*sync::retry_due_in(), 90s);

    // The media drain's 429 arms the run past its own 15-minute back-off.
    sync::disarm_retry();
    cases::MediaMeta meta{.media_client_uuid = "m1",
                          .case_client_uuid = "c1",
                          .capture_client_uuid = "cap1",
                          .kind = "screenshot",
                          .content_type = "image/png",
                          .duration_ms = std::nullopt};
    const std::vector<uint8_t> png(64, 7);
    ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), meta, png));
    sync::mark_case_delivered("c1", "srv-1");
    cloud_.script("POST", "/cases/srv-1/media/presign", {.status = 429});
    sync::drain_media_outbox();
    ASSERT_TRUE(sync::retry_due_in());
    EXPECT_GT(*sync::retry_due_in(), std::chrono::seconds(sync::kMediaBackoffSeconds - 60));
}

TEST_F(DrainRetry, NewWorkStartsTheBackOffOver) {
    sync::set_retry_run([] {});
    sync::note_cloud_away();
    ASSERT_TRUE(wait_until([] { return !sync::retry_due_in(); }));
    sync::note_cloud_away();
    ASSERT_TRUE(wait_until([] { return !sync::retry_due_in(); }));
    EXPECT_EQ(sync::retry_backoff(), 160ms);
    queue_case("c1");
    EXPECT_EQ(sync::retry_backoff(), 40ms);
    sync::set_retry_run({});
}

TEST_F(DrainRetry, TheRetryMarkMovesWhenTheCloudIsWorthTryingAgain) {
    sync::set_retry_run([] {});
    const std::uint64_t start = sync::cloud_retry_mark();
    // Armed, not run yet: the cloud is not worth trying again.
    sync::set_retry_timings({10s, 10s});
    sync::note_cloud_away();
    EXPECT_EQ(sync::cloud_retry_mark(), start);
    // A run of the timer.
    sync::disarm_retry();
    sync::set_retry_timings({40ms, 160ms});
    sync::note_cloud_away();
    ASSERT_TRUE(wait_until([&] { return sync::cloud_retry_mark() > start; }));
    const std::uint64_t after_run = sync::cloud_retry_mark();
    // A call that got through (or a network change) starts the back-off over.
    cases::api::clear_cloud_failure();
    EXPECT_GT(sync::cloud_retry_mark(), after_run);
    sync::set_retry_run({});
}

}  // namespace
