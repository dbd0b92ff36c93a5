// What a remote wipe does with the uploads under way when it has taken up what it listed: in the
// window that drains the outboxes, a POST its own case drain is sending now counts as under way,
// and the wipe waits for it and takes up the copy it made; uploads still under way when the
// wipe's wait runs out keep the wipe's mark, and the next start runs the wipe again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/wipe_catch_up.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "support/deadline.hpp"
#include "synced_cases.hpp"

namespace {

namespace sync = cases::sync;
using namespace cases_test;

constexpr int kFewCases = 4;
constexpr const char* kLateCase = "case-sent-during-the-wipe";

class WipeUploadsUnderWay : public SettingsCloudTest {
protected:
    void SetUp() override {
        SettingsCloudTest::SetUp();
        // A POST the cloud holds is not given up meanwhile.
        install(true, true, std::chrono::duration_cast<std::chrono::milliseconds>(2 * test_support::kPatience));
        ASSERT_NO_FATAL_FAILURE(put_synced_cases(cloud_, kFewCases));
        cloud_.derive_vehicles_from_cases();
    }
    void TearDown() override {
        sync::set_uploads_settle_limit(sync::kUploadsSettleLimit);
        SettingsCloudTest::TearDown();
    }

    static sync::WipeReport wipe(sync::WipeStart start) {
        auto [tx, rx] = util::make_channel<sync::WipeReport>();
        sync::wipe_remote_job(std::move(tx), start);
        return rx.try_recv().value.value_or(sync::WipeReport{});
    }

    static bool every_case_local() {
        return std::ranges::all_of(mirror_cases(), [](const cases::CaseDetail& d) { return d.external_id.empty(); });
    }
};

// A save that holds its case past the wipe's wait: the wipe reports what it could not take up,
// its mark stays, and the next start, which finds the save done, runs it again to its end.
TEST_F(WipeUploadsUnderWay, PastTheWaitTheMarkStaysForTheNextStart) {
    sync::set_uploads_settle_limit(std::chrono::milliseconds(200));
    std::optional<sync::CaseMediaHoldAllWindows> saving(std::in_place, kLateCase);
    const sync::WipeReport first = wipe(sync::WipeStart::Switch);
    EXPECT_TRUE(first.unsettled) << "the wipe reports every upload taken up";
    EXPECT_TRUE(first.pending);
    EXPECT_TRUE(sync::wipe_marked()) << "the mark went with uploads still under way";

    saving.reset();
    settings::load_settings();
    ASSERT_TRUE(sync::wipe_to_resume({})) << "the next start does not run the wipe again";
    const sync::WipeReport again = wipe(sync::WipeStart::Resume);
    EXPECT_FALSE(again.unsettled);
    EXPECT_FALSE(sync::wipe_marked());
    EXPECT_TRUE(every_case_local());
    EXPECT_EQ(cloud_.vehicle_count(), 0u);
}

// The case drain of this very process sends a case while the wipe runs: the POST it holds counts
// as under way, the wipe waits for its answer and then takes up the copy it made.
TEST_F(WipeUploadsUnderWay, APostOfThisProcessIsWaitedForAndTakenUp) {
    // Saved here, as a save files it, and queued.
    cases::CaseDetail saved;
    saved.client_uuid = kLateCase;
    saved.status = "saved";
    saved.plate = plate(0);
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, saved));
    }
    cases::CasePayload late;
    late.client_uuid = kLateCase;
    late.status = "saved";
    late.plate = saved.plate;
    ASSERT_TRUE(sync::enqueue_case_payload(late));
    std::atomic<bool> posted{false};
    std::atomic<bool> counted{false};
    std::atomic<bool> let_go{false};
    // What the wipe would see while the POST is held, read before the test is told it arrived.
    cloud_.script("POST", "/cases", {.hold = [&] {
                                         counted = sync::uploads_under_way();
                                         posted = true;
                                         (void)test_support::wait_until([&] { return let_go.load(); });
                                     },
                                     .apply_late = true});
    std::thread drain(sync::drain_case_outbox);
    ASSERT_TRUE(test_support::wait_until([&] { return posted.load(); }));
    EXPECT_TRUE(counted) << "a POST this process sends now is not counted as under way";

    std::atomic<bool> wiped{false};
    sync::WipeReport report;
    std::thread wiping([&] {
        report = wipe(sync::WipeStart::Switch);
        wiped = true;
    });
    // The wipe lists the cloud's vehicles after the cases it listed, and again only once the
    // uploads under way have ended: while the POST is held, it waits.
    ASSERT_TRUE(test_support::wait_until([&] {
        const auto r = cloud_.requests();
        return std::ranges::count_if(r, [](const auto& q) { return q.method == "GET" && q.target.starts_with("/cases/vehicles"); }) > 0;
    }));
    EXPECT_FALSE(test_support::wait_until([&] { return wiped.load(); }, std::chrono::seconds(2)))
        << "the wipe ended while a POST of this process was under way";
    let_go = true;
    drain.join();
    wiping.join();

    EXPECT_FALSE(report.unsettled);
    EXPECT_FALSE(sync::wipe_marked());
    EXPECT_TRUE(every_case_local()) << "a case keeps the server id of its deleted copy";
    EXPECT_EQ(sync::delivered_external_id(kLateCase), std::nullopt);
    EXPECT_FALSE(cloud_.cases().contains(kLateCase)) << "the copy the POST made stays in the cloud";
}

}  // namespace
