// The user chose "only this computer" with the cloud copies deleted in another window, and closed
// that window while its wipe ran: the wipe job had marked the wipe and saved the mode, and was cut
// off waiting for the cloud. This window, open since before the choice with cloud storage loaded,
// takes the outboxes over and finishes that wipe, as the user chose, instead of declining it and
// giving the cases back to the cloud. The other window is this test program run again with a
// child test selected, running the program's own wipe job.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/app_create.hpp"
#include "app/case_world.hpp"
#include "app/cases/other_window_storage.hpp"
#include "app/cases/storage_switch.hpp"
#include "cases/api/account.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "settings/settings_file.hpp"
#include "support/crash_child_env.hpp"
#include "support/named_threads.hpp"
#include "support/test_child.hpp"
#include "util/background_job.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using nlohmann::json;

constexpr const char* kKeyVariable = "QRV_WIPE_CHOSEN_KEY";  // the data key, as hex

// The other window: the user's switch to local-only storage with the cloud copies deleted, as the
// program runs it once the download is done; the test kills the window while the wipe waits for
// the cloud.
TEST(WipeChosenElsewhereChild, SwitchesWithTheCloudCopiesDeleted) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the other window of the wipe take-over test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    settings::load_settings();
    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    for (;;) ::pause();
}

class WipeChosenElsewhere : public CaseWorld {
protected:
    void TearDown() override {
        release = true;
        (void)settings::wait_for_background_saves(test_support::kPatience);
        CaseWorld::TearDown();
    }
    // A case known here and in the cloud, under the server vehicle "veh-a".
    void synced_case() {
        cases::CaseDetail d = detail("c1", "srv-1", "ABC1D23");
        d.captures.front().media.clear();
        file_synced_case(d);
    }

    // Looks at the cloud's vehicles held so far, and whether they may go on.
    std::atomic<int> held{0};
    std::atomic<bool> release{false};
};

TEST_F(WipeChosenElsewhere, ATakeOverFinishesTheWipeOfAWindowClosedWhileItRan) {
    ASSERT_NO_FATAL_FAILURE(synced_case());
    start_this_window_with(settings::CaseStorageMode::CloudSync);
    // This window's start asked while the other window drained, and kept the question.
    app.storage.resume_wipe = [] { return sync::wipe_to_resume({}); };
    frame();

    // Every look at the cloud's vehicles waits until the test lets it go: the other window's wipe
    // is cut off there, and this window's is seen to start before it goes on.
    cloud_.script("GET", "/cases/vehicles",
                  {.body = R"({"vehicles":[{"externalId":"veh-a","plate":"ABC1D23"}],"hasNext":false})",
                   .hold = [&] {
                       held.fetch_add(1);
                       (void)test_support::wait_until([&] { return release.load(); });
                   }},
                  4);
    {
        test_support::TestChild other("WipeChosenElsewhereChild.SwitchesWithTheCloudCopiesDeleted",
                                      {{kKeyVariable, test_support::key_hex(key_)},
                                       {cases::api::kApiBaseVariable, cloud_.base_url()},
                                       {cases::api::kAccessTokenVariable, cases_test::kTestToken}});
        ASSERT_TRUE(other.started()) << other.started().error();
        // The other window's wipe has marked itself, saved the mode and looked at the cloud.
        const auto local_only_saved = [&] {
            const auto saved = settings::read_settings_file(config_dir() / "settings.json");
            return saved && saved->case_storage_mode == settings::CaseStorageMode::LocalOnly;
        };
        ASSERT_TRUE(test_support::wait_until(
            [&] { return (held.load() > 0 && local_only_saved() && sync::wipe_marked()) || !other.running(); }));
        ASSERT_TRUE(held.load() > 0 && local_only_saved()) << "the other window's wipe did not come so far";
        ASSERT_TRUE(other.kill());
    }
    ASSERT_TRUE(sync::wipe_marked());

    // The program's own take-over, on the thread of its claim of the outbox lock.
    const auto take_over = StartupServices::system().take_over_drains;
    sync::set_media_side({});
    ASSERT_TRUE(take_over);
    std::thread claim = util::spawn_named("cases-outbox-claim", take_over);
    frames_until([&] { return app.storage.wipe_job.has_value(); });
    EXPECT_EQ(app.canvas.status_hint, text("storage-wipe-started"));
    release = true;
    frames_until([&] { return !app.storage.wipe_job; });
    claim.join();
    // The copy went with the wipe, or before it with the deletion the other window's wipe had
    // queued, which the take-over's run of the drains sends: either way no notice of a failure.
    EXPECT_FALSE(app.storage.storage_notice) << *app.storage.storage_notice;

    // Nothing of the wipe was given back: the copy is gone from the cloud, the case is local-only
    // here, no deletion was withdrawn or waits, and the mark went with the finished wipe.
    EXPECT_FALSE(cloud_.has_case_detail("srv-1"));
    EXPECT_EQ(cloud_.vehicle_count(), 0u);
    EXPECT_EQ(sync::delivered_external_id("c1"), std::nullopt);
    EXPECT_EQ(column("SELECT external_id FROM case_details WHERE case_client_uuid = ?1", "c1"), std::nullopt);
    ASSERT_TRUE(test_support::threads_ended("cases-wipe-remote"));
    EXPECT_FALSE(sync::wipe_marked());
    const auto left = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty()) << left->size() << " deletions left";
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::LocalOnly);
}

}  // namespace
}  // namespace app
