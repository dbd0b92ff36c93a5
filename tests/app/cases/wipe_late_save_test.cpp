// A diagnostic another window saves while the window that switches to local-only storage
// downloads everything before its wipe of the cloud copies leaves nothing in the cloud once the
// wipe has ended: the case and the vehicle its upload made are deleted by the same wipe, and the
// case stays here, local-only, with no server id. Its upload reaches the cloud after the wipe
// listed its cases: answered late (the fake cloud holds the POST until the wipe has listed),
// retried after a 503 as the wipe lists the vehicles, or not sent again before the wipe ends. Each
// window is this test program run again with a child test selected, against one fake cloud: the
// switching window drains the outboxes, acts on the other's wake with the program's own wake
// action, and runs the download and the wipe as the user's switch runs them; the other saves
// through the program's own save job in the storage mode it finds saved (the cloud: the switch
// is saved only after the download).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/app_create.hpp"
#include "app/cases/media_store.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "cases/api/account.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/hydrate.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/synced_cases.hpp"
#include "settings/settings_file.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace app {
namespace {

namespace sync = cases::sync;

constexpr const char* kWindowVariable = "QRV_WIPE_LATE_SAVE_WINDOW";
constexpr int kCases = 20;
constexpr const char* kSaved = "saved-during-the-download";
constexpr const char* kPlate = "LATE01";

// The other window: a diagnostic saved by the save job under a plate the cloud has no vehicle of,
// in the storage mode it finds saved. Exit codes: 10 no mirror, 11 the save failed, 12 it was
// saved local-only, 13 it found the outbox lock free.
TEST(WipeLateSaveChild, Window) {
    const char* window = std::getenv(kWindowVariable);
    if (!test_support::in_window_child() || window == nullptr || std::string_view(window) != "save") {
        GTEST_SKIP() << "runs only as the other window of the wipe's late save test";
    }
    test_support::install_window_cloud_env();
    settings::load_settings();
    // The switching window drains: this one finds the outbox lock held, and wakes it.
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(13);
    const auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) std::_Exit(10);
    mirror->connection = std::move(*opened);
    cases::CaseDetail saved;
    saved.client_uuid = kSaved;
    saved.status = "saved";
    saved.plate = kPlate;
    saved.problem_client_uuid = "problem-of-the-late-save";
    saved.problem_label = "misfire";
    ScreenshotSaveJob job;
    job.save.mine = saved;
    job.mirror = mirror;
    job.media = case_media_store();
    job.local_only = settings::local_only_storage_now();
    if (job.local_only) std::_Exit(12);
    if (screenshot_save_job(std::move(job)).error) std::_Exit(11);
    std::_Exit(0);
}

// How the saved case's upload reaches the cloud.
enum class Upload : uint8_t {
    AnsweredAfterTheListing,  // its POST held until the wipe has listed, then stored and answered
    RetriedAfterTheListing,   // a 503, then the retry, as the wipe lists the vehicles
    RetryAfterTheWipe,        // a 503, and the retry comes only after the wipe has ended
};

// The window that drains the outboxes, where the user switches: it claims the outbox lock and
// acts on the other window's wake, runs the download and then the wipe, as the switch runs them,
// and then the retry the 503 armed, as the timer starts it. Exit codes: 10 the claim came out
// otherwise, 11 the download did not end done, 12 no report, 13 the wipe left uploads it could
// not take up, 14 its deletions did not all go out.
TEST(WipeLateSaveChild, SwitchingWindow) {
    const char* upload = std::getenv(kWindowVariable);
    if (!test_support::in_window_child() || upload == nullptr || std::string_view(upload) == "save") {
        GTEST_SKIP() << "runs only as the switching window of the wipe's late save test";
    }
    const auto how = static_cast<Upload>(std::atoi(upload));
    test_support::install_window_cloud_env();
    cases::CloudEnv env = *cases::cloud_env();
    // A request the cloud holds until the test lets it go is not given up meanwhile.
    env.sync_timeout = 2 * test_support::kPatience;
    // The retry after the 503, once the download has ended: at the wipe's first call to the cloud.
    static std::atomic<bool> downloaded{false};
    static std::atomic<bool> retried{false};
    env.account = [account = env.account, how] {
        if (how == Upload::RetriedAfterTheListing && downloaded && !retried.exchange(true)) {
            std::thread(sync::kick_all_drains).detach();
        }
        return account();
    };
    cases::set_cloud_env(std::move(env));
    // The retry after a 503 comes when the test says, as the timer would start it.
    sync::set_retry_timings({.first = std::chrono::hours(1), .max = std::chrono::hours(1)});
    // The copy an upload without an answer made is looked up once the cloud can no longer store it.
    sync::set_unanswered_bound(std::chrono::seconds(2));
    settings::load_settings();
    if (!sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    sync::listen_for_outbox_wakes(StartupServices::system().other_window_queued);

    auto [progress, hydrated] = util::make_channel<sync::HydrateReport>();
    sync::hydrate_local_store(std::move(progress), std::make_shared<std::atomic<bool>>(false));
    std::optional<sync::HydrateReport> last;
    for (auto next = hydrated.try_recv(); next.has_value(); next = hydrated.try_recv()) last = *next.value;
    if (!last || !std::holds_alternative<sync::HydrateDone>(*last)) std::_Exit(11);
    downloaded = true;
    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    const auto wiped = report.try_recv().value;
    if (!wiped) std::_Exit(12);
    if (wiped->unsettled) std::_Exit(13);
    sync::kick_all_drains();
    // The deletions the wipe queued, a look-up among them, go out by the delete drain's own runs.
    const bool settled = test_support::wait_until([] {
        const auto dir = sync::delete_outbox_dir();
        const auto left = dir ? sync::load_tombstones(*dir) : util::Result<std::vector<sync::TombstoneEntry>>();
        return dir && left && left->empty();
    });
    std::_Exit(settled ? 0 : 14);
}

struct LateSave {
    const char* name;
    Upload upload;
};

void PrintTo(const LateSave& s, std::ostream* os) { *os << s.name; }

class WipeLateSave : public ::testing::TestWithParam<LateSave> {
protected:
    void TearDown() override {
        cases::set_cloud_env(cases::CloudEnv::system());
        settings::update([&](settings::Settings& s) { s = settings_before_; });
    }

    settings::Settings settings_before_ = settings::get();
};

TEST_P(WipeLateSave, LeavesNothingOfItInTheCloud) {
    const Upload upload = GetParam().upload;
    test_support::TwoWindows w;
    ASSERT_TRUE(w.ready());
    cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, kCases, true));
    w.cloud.derive_vehicles_from_cases();

    const auto stored = [&] { return w.cloud.cases().contains(kSaved); };
    // The download's look at the vehicle list: the other window saves meanwhile.
    std::optional<util::Result<platform::ExitStatus>> saved;
    w.cloud.script("GET", "/cases/vehicles", {.hold = [&] {
                                                  test_support::TestChild other("WipeLateSaveChild.Window",
                                                                                w.variables(kWindowVariable, "save"));
                                                  saved = other.wait(test_support::kRunLimit);
                                              },
                                              .apply = true});
    // The wipe's look at the vehicle list, after it listed its cases: answered with the list as it
    // stands, and the upload reaches the cloud before the wipe goes on.
    std::atomic<bool> listed{false};
    std::atomic<bool> reached{false};
    std::optional<std::string> wipe_name;
    w.cloud.script("GET", "/cases/vehicles", {.hold = [&] {
                                                  wipe_name = sync::read_wipe_mark().value_or(sync::WipeMark{}).wipe;
                                                  listed = true;
                                                  if (upload != Upload::RetryAfterTheWipe) {
                                                      reached = test_support::wait_until(stored);
                                                  }
                                              },
                                              .apply = true});
    if (upload == Upload::AnsweredAfterTheListing) {
        w.cloud.script("POST", "/cases", {.hold = [&] { (void)test_support::wait_until([&] { return listed.load(); }); },
                                          .apply_late = true});
    } else {
        // The cloud stores the case and then fails: the client cannot tell.
        w.cloud.script("POST", "/cases", {.status = 503, .apply = true});
    }

    test_support::TestChild switching("WipeLateSaveChild.SwitchingWindow",
                                      w.variables(kWindowVariable, std::to_string(static_cast<int>(upload))));
    const auto switched = switching.wait(test_support::kRunLimit);
    ASSERT_TRUE(switched) << switched.error();
    ASSERT_TRUE(saved) << "the other window never ran";
    ASSERT_TRUE(*saved) << saved->error();
    ASSERT_TRUE((*saved)->exited_normally() && (*saved)->code == 0) << "code " << (*saved)->code;
    ASSERT_TRUE(switched->exited_normally() && switched->code == 0) << "code " << switched->code;
    ASSERT_TRUE(listed) << "the wipe never listed the vehicles";
    if (upload != Upload::RetryAfterTheWipe) {
        EXPECT_TRUE(reached) << "the upload never reached the cloud";
    }

    EXPECT_FALSE(stored()) << "the case saved during the download stays in the cloud";
    EXPECT_EQ(w.cloud.vehicle_count(), 0u) << "a vehicle stays in the cloud";
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    const auto here = cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All);
    const auto it = std::ranges::find(here, std::string(kSaved), &cases::CaseDetail::client_uuid);
    ASSERT_NE(it, here.end()) << "the case saved during the download is gone from here";
    EXPECT_EQ(it->external_id, "") << "it keeps the server id of a deleted copy";
    EXPECT_EQ(sync::delivered_external_id(kSaved), std::nullopt);
    EXPECT_FALSE(sync::has_queued_case(kSaved)) << "its upload still waits to go";
    EXPECT_FALSE(sync::wipe_marked());
    const auto posts = w.cloud.requests();
    EXPECT_TRUE(std::ranges::any_of(posts, [](const test_support::FakeCloud::Received& r) {
        return r.method == "POST" && r.target == "/cases" && r.body.find(kSaved) != std::string::npos;
    })) << "the saved case was never uploaded";
    // The upload the 503 answered made a copy no id here names: the wipe's look-up found it.
    EXPECT_FALSE(cases_test::lookup_queued(kSaved, wipe_name)) << "the look-up of that copy still waits";
}

INSTANTIATE_TEST_SUITE_P(Uploads, WipeLateSave,
                         ::testing::Values(LateSave{"AnsweredAfterTheListing", Upload::AnsweredAfterTheListing},
                                           LateSave{"RetriedAfterTheListing", Upload::RetriedAfterTheListing},
                                           LateSave{"RetryAfterTheWipe", Upload::RetryAfterTheWipe}),
                         [](const ::testing::TestParamInfo<LateSave>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
