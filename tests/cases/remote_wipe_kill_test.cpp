// A remote wipe killed anywhere is finished by the next start: the switch to local-only storage
// leaves the mark of its wipe before its mode is saved, and a start that finds the mark runs the
// wipe again, beside its own delete drain, so that once the cloud is reachable no case of the
// account and no vehicle is left there, each case's copy deleted by one request. Until then,
// every case whose server id is gone here has the tombstone that deletes its cloud copy. The wiping process is this test program itself, run with the child test selected
// as the user's switch runs it; it kills itself at the chosen point.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cases/api/account.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/sqlite_api.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cloud_fixture.hpp"
#include "synced_cases.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/crash_child_env.hpp"
#include "support/test_child.hpp"

namespace {

namespace sync = cases::sync;
using namespace cases_test;

constexpr const char* kKeyVariable = "QRV_KILLED_WIPE_KEY";
constexpr const char* kKillAtVariable = "QRV_KILLED_WIPE_AT";
// The wipe takes its cases 256 at a time: the stores that test a kill at a batch's edge hold
// more than one batch, the others fewer cases, which wipe sooner.
constexpr int kManyCases = 300;
constexpr int kFewCases = 40;

// Where the wiping process dies.
enum class KillAt {
    FirstMirrorOpen,     // the wipe's first step, right after the switch was saved (the mark's
                         // own look at the mirror comes before the mode is set)
    CaseCleared,         // as it clears the n-th case's server id, before that is committed
    FirstCloudCall,      // after the cases, as it asks for the vehicle list
    CloudCallAfterRows,  // after the vehicle tombstones and rows, as the drain sends its first
};

struct KillPoint {
    const char* name;
    KillAt at;
    int cases = kFewCases;
    long n = 0;                    // CaseCleared: the case
    bool restart_offline = false;  // the start that resumes finds the cloud away at first
    bool drain_first = false;      // the start's drain ends its pass before the wipe runs again
};

void PrintTo(const KillPoint& p, std::ostream* os) { *os << p.name; }

std::string encode(const KillPoint& p) { return fmt::format("{}:{}", static_cast<int>(p.at), p.n); }

// The child's view of the wipe: server ids being cleared, vehicle rows deleted, cloud calls.
KillAt g_at = KillAt::FirstMirrorOpen;
long g_n = 0;
std::atomic<long> g_clearing{0};
std::atomic<bool> g_vehicle_rows_deleted{false};

void die() { ::kill(::getpid(), SIGKILL); }

void on_update(void*, int op, const char*, const char* table, sqlite3_int64) {
    const std::string_view t(table);
    if (op == SQLITE_UPDATE && t == "case_details" && g_at == KillAt::CaseCleared && ++g_clearing == g_n) die();
    if (op == SQLITE_DELETE && t == "vehicles") g_vehicle_rows_deleted = true;
}

// The wiping process: a start that reads its settings, then the wipe of the user's switch.
TEST(RemoteWipeKillChild, Wipe) {
    const char* key = std::getenv(kKeyVariable);
    const char* at = std::getenv(kKillAtVariable);
    if (key == nullptr || at == nullptr) GTEST_SKIP() << "runs only as the wiping process of the kill test";
    const std::string_view spec(at);
    g_at = static_cast<KillAt>(std::atoi(at));
    g_n = std::atol(std::string(spec.substr(spec.find(':') + 1)).c_str());
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.open_mirror = [open = env.open_mirror]() {
        const auto mode = settings::read([](const settings::Settings& s) { return s.case_storage_mode; });
        if (g_at == KillAt::FirstMirrorOpen && mode == settings::CaseStorageMode::LocalOnly) die();
        auto c = open();
        if (c) sqlite3_update_hook(c->handle(), on_update, nullptr);
        return c;
    };
    env.account = [account = env.account]() {
        if (g_at == KillAt::FirstCloudCall) die();
        if (g_at == KillAt::CloudCallAfterRows && g_vehicle_rows_deleted) die();
        return account();
    };
    cases::set_cloud_env(std::move(env));
    settings::load_settings();
    auto [tx, rx] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(tx), sync::WipeStart::Switch);
    _exit(4);  // finished before the kill: the test would prove nothing
}

class RemoteWipeKill : public cases_test::SettingsCloudTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(RemoteWipeKill, TheNextStartFinishesTheWipe) {
    const KillPoint& point = GetParam();
    put_synced_cases(cloud_, point.cases);
    {
        test_support::TestChild child("RemoteWipeKillChild.Wipe",
                                      {{kKeyVariable, test_support::key_hex(key_)},
                                       {kKillAtVariable, encode(point)},
                                       {cases::api::kApiBaseVariable, cloud_.base_url()},
                                       {cases::api::kAccessTokenVariable, cases_test::kTestToken}});
        const auto ended = child.wait(test_support::kRunLimit);
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    }

    // Every case that lost its server id here has the tombstone that deletes its cloud copy.
    const std::set<std::string> queued = tombstoned();
    int cleared = 0;
    std::vector<std::string> stranded;
    for (const cases::CaseDetail& d : mirror_cases()) {
        if (!d.external_id.empty()) continue;
        ++cleared;
        if (!queued.contains("srv-" + d.client_uuid)) stranded.push_back(d.client_uuid);
    }
    if (point.at == KillAt::CaseCleared) {
        EXPECT_EQ(cleared, point.n - 1) << "killed at another point than the one chosen";
    }
    EXPECT_TRUE(stranded.empty()) << "local without a tombstone: " << fmt::format("{}", fmt::join(stranded, " "));

    // The next start: it reads the settings the switch saved and finds the wipe's mark.
    EXPECT_TRUE(sync::wipe_marked()) << "the wipe left no mark";
    settings::load_settings();
    EXPECT_EQ(settings::read([](const settings::Settings& s) { return s.case_storage_mode; }),
              settings::CaseStorageMode::LocalOnly);
    if (point.restart_offline) cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    const bool resumed = sync::wipe_to_resume({});
    EXPECT_TRUE(resumed) << "the start does not run the wipe again";
    // The start's own delete drain runs beside the wipe it resumes, or before it.
    std::thread start_drain([] { sync::drain_delete_outbox(); });
    if (point.drain_first) start_drain.join();
    std::optional<sync::WipeReport> report;
    if (resumed) {
        auto [tx, rx] = util::make_channel<sync::WipeReport>();
        sync::wipe_remote_job(std::move(tx), sync::WipeStart::Resume);
        report = rx.try_recv().value;
    }
    if (start_drain.joinable()) start_drain.join();
    EXPECT_TRUE(report) << "the start shows no report of the wipe";
    if (report) {
        EXPECT_EQ(report->kept, 0u);
        EXPECT_EQ(report->pending, point.restart_offline);
    }
    EXPECT_FALSE(sync::wipe_marked()) << "the mark outlives the wipe's report";

    // Once the cloud is reachable, a delete drain sends what is left: nothing of the account
    // stays in the cloud, and every case is here, local and forgotten by the delivered-cases map.
    size_t sent_from = 0;  // the requests that reached a cloud that answers
    if (point.restart_offline) {
        cloud_.set_outage(std::nullopt);
        sent_from = cloud_.request_count();
        sync::drain_delete_outbox();
    }
    // Each case's cloud copy was deleted once: no pass sent a deletion another had sent.
    std::map<std::string, int> case_deletes;
    const auto requests = cloud_.requests();
    for (size_t i = sent_from; i < requests.size(); ++i) {
        if (requests[i].method == "DELETE" && requests[i].target.starts_with("/cases/srv-")) {
            ++case_deletes[requests[i].target];
        }
    }
    for (const auto& [target, times] : case_deletes) EXPECT_EQ(times, 1) << target;
    std::vector<std::string> left;
    for (int i = 0; i < point.cases; ++i) {
        if (cloud_.has_case_detail(server_id(i))) left.push_back(case_id(i));
    }
    EXPECT_TRUE(left.empty()) << left.size() << " still in the cloud: " << fmt::format("{}", fmt::join(left, " "));
    EXPECT_EQ(cloud_.vehicle_count(), 0u);
    const auto cases_here = mirror_cases();
    EXPECT_EQ(cases_here.size(), static_cast<size_t>(point.cases));
    std::vector<std::string> synced;
    for (const cases::CaseDetail& d : cases_here) {
        if (!d.external_id.empty() || sync::delivered_external_id(d.client_uuid)) synced.push_back(d.client_uuid);
    }
    EXPECT_TRUE(synced.empty()) << "still known as synced: " << fmt::format("{}", fmt::join(synced, " "));
}

// Killed as the wipe begins; midway through the first batch of cases (once with the start's drain
// done before the wipe runs again, which then finds the case it was clearing deleted), at the
// first case of the second batch (the first one done, the second forgotten in the delivered-cases
// map) and at the last case; after the cases, before the vehicle list; after every tombstone,
// before the drain.
// Two of the restarts find the cloud away and finish only once it is back.
INSTANTIATE_TEST_SUITE_P(
    KillPoints, RemoteWipeKill,
    ::testing::Values(KillPoint{"AsItBegins", KillAt::FirstMirrorOpen},
                      KillPoint{"MidFirstBatch", KillAt::CaseCleared, kManyCases, 100},
                      KillPoint{"MidFirstBatchDrainFirst", KillAt::CaseCleared, kFewCases, 20, false, true},
                      KillPoint{"SecondBatchOffline", KillAt::CaseCleared, kManyCases, 257, true},
                      KillPoint{"LastCase", KillAt::CaseCleared, kFewCases, kFewCases},
                      KillPoint{"BeforeVehicleList", KillAt::FirstCloudCall},
                      KillPoint{"BeforeVehicleListOffline", KillAt::FirstCloudCall, kFewCases, 0, true},
                      KillPoint{"BeforeDrain", KillAt::CloudCallAfterRows}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A wipe killed as it takes up a case another window saved before it began, whose upload reaches
// the cloud after the wipe listed its cases: the next start runs the wipe again, and it ends with
// nothing of the store in the cloud but what only a look-up can find. The case is queued when the
// wipe begins; the wiping process drains it, and the fake cloud holds its POST until the wipe
// looks at the vehicle list. The wiping process dies while it waits for that upload (the cloud
// stores the case after it died, unanswered), as it takes up the case once it is delivered, or as
// it asks the cloud for the vehicles again.
constexpr const char* kCatchUpKeyVariable = "QRV_KILLED_CATCH_UP_KEY";
constexpr const char* kCatchUpAtVariable = "QRV_KILLED_CATCH_UP_AT";
constexpr const char* kLateCase = "saved-before-the-wipe";
constexpr const char* kLatePlate = "LATE01";

enum class CatchUpAt {
    UploadInFlight,       // killed by the test while the wipe waits for the upload
    LateCaseTaken,        // as it marks the late case's media local-only, under its batch
    VehiclesListedAgain,  // killed by the test while the cloud holds the second vehicle list
};

struct CatchUpKill {
    const char* name;
    CatchUpAt at;
};

void PrintTo(const CatchUpKill& k, std::ostream* os) { *os << k.name; }

TEST(RemoteWipeCatchUpKillChild, Wipe) {
    const char* key = std::getenv(kCatchUpKeyVariable);
    const char* at = std::getenv(kCatchUpAtVariable);
    if (key == nullptr || at == nullptr) GTEST_SKIP() << "runs only as the wiping process of the catch-up kill test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    if (static_cast<CatchUpAt>(std::atoi(at)) == CatchUpAt::LateCaseTaken) {
        sync::MediaSide side;
        side.mark_cases_local_only = [](std::span<const std::pair<std::string, std::string>> batch) {
            if (std::ranges::any_of(batch, [](const auto& c) { return c.first == kLateCase; })) die();
            return 0u;
        };
        sync::set_media_side(std::move(side));
    }
    settings::load_settings();
    // The pass that sends the queued case, as the run of the drains at a save starts it.
    std::thread(sync::drain_case_outbox).detach();
    auto [tx, rx] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(tx), sync::WipeStart::Switch);
    _exit(4);  // finished before the kill: the test would prove nothing
}

class RemoteWipeCatchUpKill : public cases_test::SettingsCloudTest,
                              public ::testing::WithParamInterface<CatchUpKill> {
protected:
    void SetUp() override {
        // A request the cloud holds while the wiping process is killed is not given up meanwhile.
        SettingsCloudTest::SetUp();
        install(true, true, std::chrono::duration_cast<std::chrono::milliseconds>(2 * test_support::kPatience));
    }
    void TearDown() override {
        sync::set_unanswered_bound(sync::kUnansweredBound);
        SettingsCloudTest::TearDown();
    }
};

TEST_P(RemoteWipeCatchUpKill, TheNextStartLeavesNothingInTheCloud) {
    const CatchUpAt at = GetParam().at;
    put_synced_cases(cloud_, kFewCases);
    cloud_.derive_vehicles_from_cases();
    {
        // Saved here in the cloud storage mode, queued, not sent yet.
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        cases::CaseDetail d;
        d.client_uuid = kLateCase;
        d.status = "saved";
        d.plate = kLatePlate;
        d.problem_client_uuid = "problem-of-the-late-case";
        d.problem_label = "misfire";
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        cases::CasePayload payload;
        payload.client_uuid = kLateCase;
        payload.status = "saved";
        payload.plate = kLatePlate;
        payload.problem = cases::ProblemPayload{"problem-of-the-late-case", "misfire", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(payload));
    }
    const std::filesystem::path queued = *sync::case_record_path(*sync::case_outbox_dir(), kLateCase);

    struct Holds {
        std::atomic<bool> posted{false};
        std::atomic<bool> listed{false};
        std::atomic<bool> relisting{false};
        std::atomic<bool> released{false};
    };
    const auto holds = std::make_shared<Holds>();
    const auto until = [](const std::atomic<bool>& flag) {
        (void)test_support::wait_until([&] { return flag.load(); }, test_support::kRunLimit);
    };
    cloud_.script("POST", "/cases", {.hold = [holds, until, at] {
                                         holds->posted = true;
                                         until(holds->listed);
                                         if (at == CatchUpAt::UploadInFlight) until(holds->released);
                                     },
                                     .apply_late = true});
    cloud_.script("GET", "/cases/vehicles", {.hold = [holds, until] {
                                                 holds->listed = true;
                                                 until(holds->posted);
                                             },
                                             .apply = true});
    if (at == CatchUpAt::VehiclesListedAgain) {
        cloud_.script("GET", "/cases/vehicles", {.hold = [holds, until] {
                                                     holds->relisting = true;
                                                     until(holds->released);
                                                 },
                                                 .apply = true});
    }
    {
        test_support::TestChild child("RemoteWipeCatchUpKillChild.Wipe",
                                      {{kCatchUpKeyVariable, test_support::key_hex(key_)},
                                       {kCatchUpAtVariable, std::to_string(static_cast<int>(at))},
                                       {cases::api::kApiBaseVariable, cloud_.base_url()},
                                       {cases::api::kAccessTokenVariable, cases_test::kTestToken}});
        util::Result<platform::ExitStatus> ended = util::fail("not ended");
        if (at == CatchUpAt::LateCaseTaken) {
            ended = child.wait(test_support::kRunLimit);
        } else {
            // In the wait, its own look at the queue done: the queued payload is gone, the POST held.
            const bool reached = test_support::wait_until(
                [&] {
                    if (!child.running()) return true;
                    if (at == CatchUpAt::VehiclesListedAgain) return holds->relisting.load();
                    return holds->posted && !std::filesystem::exists(queued);
                },
                test_support::kRunLimit);
            ASSERT_TRUE(reached);
            ended = child.kill();
        }
        holds->released = true;
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    }
    ASSERT_TRUE(sync::wipe_marked()) << "the mark went before the wipe took up the late case";
    const std::optional<std::string> wipe = sync::read_wipe_mark()->wipe;
    if (at == CatchUpAt::UploadInFlight) {
        // The cloud carries out the upload after the wiping process died.
        ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().contains(kLateCase); }));
    }

    // The copy the unanswered upload made is looked up once the cloud can no longer store it.
    sync::set_unanswered_bound(std::chrono::seconds(2));
    settings::load_settings();
    ASSERT_TRUE(sync::wipe_to_resume({})) << "the start does not run the wipe again";
    auto [tx, rx] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(tx), sync::WipeStart::Resume);
    const auto report = rx.try_recv().value;
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->unsettled);
    EXPECT_FALSE(sync::wipe_marked());

    std::vector<std::string> left;
    for (int i = 0; i < kFewCases; ++i) {
        if (cloud_.has_case_detail(server_id(i))) left.push_back(case_id(i));
    }
    EXPECT_TRUE(left.empty()) << left.size() << " still in the cloud: " << fmt::format("{}", fmt::join(left, " "));
    EXPECT_EQ(cloud_.vehicle_count(), 0u) << "the vehicle the late case made stays";
    EXPECT_FALSE(sync::has_queued_case(kLateCase));
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    EXPECT_EQ(cases::mirror::case_external_id_on(*db, kLateCase), std::nullopt);
    EXPECT_EQ(sync::delivered_external_id(kLateCase), std::nullopt);
    if (at == CatchUpAt::UploadInFlight) {
        // No answer came: the copy is known to no id here, and the wipe queued its look-up, which
        // the delete drain's own timed run takes up once the cloud can no longer store the upload.
        EXPECT_TRUE(lookup_queued(kLateCase, wipe)) << "no look-up of the copy the unanswered upload made";
        EXPECT_TRUE(test_support::wait_until([&] { return !cloud_.cases().contains(kLateCase); }))
            << "the copy the unanswered upload made stays in the cloud";
        EXPECT_TRUE(test_support::wait_until([&] { return !lookup_queued(kLateCase, wipe); }))
            << "the look-up stays queued after the copy went";
    } else {
        EXPECT_FALSE(cloud_.cases().contains(kLateCase)) << "the late case stays in the cloud";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RemoteWipeCatchUpKill,
    ::testing::Values(CatchUpKill{"UploadInFlight", CatchUpAt::UploadInFlight},
                      CatchUpKill{"LateCaseTaken", CatchUpAt::LateCaseTaken},
                      CatchUpKill{"VehiclesListedAgain", CatchUpAt::VehiclesListedAgain}),
    [](const ::testing::TestParamInfo<CatchUpKill>& info) { return std::string(info.param.name); });

}  // namespace
