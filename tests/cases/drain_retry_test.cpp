// Drain runs that no user action starts, against the fake cloud: the start-up run sends what an
// earlier session left queued; while the cloud is away the runs come back on a doubling
// back-off until the work is delivered, and then nothing more runs; answers that say nothing
// about the cloud being away, and empty outboxes, arm nothing; the cloud retry mark moves with
// each run and each fresh start of the back-off, and only then.

#include <gtest/gtest.h>

#include <thread>

#include "cases/api/failure_marker.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"

namespace {

namespace sync = cases::sync;
using namespace std::chrono_literals;
using Reply = test_support::FakeCloud::Reply;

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
        wait_for([] { return sync::drain_passes_running() == 0; });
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
    template <class F>
    static bool wait_for(F done, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(DrainRetry, StartUpSendsEarlierWorkAndRetriesUntilTheCloudIsBack) {
    // Left queued by an earlier session; the cloud is down when the program starts.
    queue_case("c1");
    queue_case("c2");
    cloud_.set_outage(kDropped);
    int housekeeping = 0;
    sync::startup_sync_run([&] {
        ++housekeeping;
        EXPECT_EQ(cloud_.request_count(), 0u);  // the housekeeping comes before any drain
    });
    EXPECT_EQ(housekeeping, 1);
    EXPECT_EQ(case_posts(), 1u);  // the first POST fails and ends the pass
    EXPECT_EQ(cloud_.case_count(), 0u);
    EXPECT_TRUE(sync::retry_due_in());

    // The retries come without any action and wait longer each time, up to the cap.
    ASSERT_TRUE(wait_for([&] { return case_posts() >= 4; }));
    EXPECT_TRUE(wait_for([] { return sync::retry_backoff() == 160ms; }));
    EXPECT_EQ(cloud_.case_count(), 0u);

    cloud_.set_outage(std::nullopt);
    ASSERT_TRUE(wait_for([&] { return cloud_.case_count() == 2u; }, 3s));
    EXPECT_TRUE(wait_for([] { return sync::sync_counts().pending_changes.load() == 0u; }));
    EXPECT_FALSE(sync::retry_due_in());
    EXPECT_FALSE(sync::retry_armed());
    EXPECT_EQ(sync::retry_backoff(), 40ms);  // a call that got through starts the back-off over

    // Nothing queued, nothing armed: no further request comes.
    const size_t seen = cloud_.request_count();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(cloud_.request_count(), seen);
    EXPECT_EQ(sync::delivered_external_id("c1").has_value(), true);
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
    ASSERT_TRUE(wait_for([] { return !sync::retry_due_in(); }));
    sync::note_cloud_away();
    ASSERT_TRUE(wait_for([] { return !sync::retry_due_in(); }));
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
    ASSERT_TRUE(wait_for([&] { return sync::cloud_retry_mark() > start; }));
    const std::uint64_t after_run = sync::cloud_retry_mark();
    // A call that got through (or a network change) starts the back-off over.
    cases::api::clear_cloud_failure();
    EXPECT_GT(sync::cloud_retry_mark(), after_run);
    sync::set_retry_run({});
}

}  // namespace
