// A storage choice made in a second window while the cloud wipe it declines is at work in the
// window that drains. While that window sends a deletion of the wipe (the fake cloud holds its
// DELETE of a case's copy), the second window's "keep in the cloud" waits for that deletion to be
// settled, so the case whose copy went stays local-only here, with no server id that the cloud no
// longer knows, and the rest of the wipe is taken back. While that window's wipe queues the
// deletion of a vehicle, the choice waits for that step to end, and takes it back too: no
// deletion goes out after the choice, and every case stays here, synced again. Each window is
// this test program run again with a child test selected, against one fake cloud.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app_create.hpp"
#include "cases/api/account.hpp"
#include "app/cases/storage_switch.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/flock_wait.hpp"
#include "support/held_reply.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"
#include "cases/synced_cases.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using test_support::mark_stage;

constexpr const char* kWindowVariable = "QRV_WIPE_CHOICE_WINDOW";  // "draining", "wiping" or "choosing"
constexpr const char* kDrained = "drained";
constexpr const char* kChoosingPid = "choosing-pid";
constexpr const char* kAtVehicleStep = "at-vehicle-step";
constexpr const char* kGoOn = "go-on";
constexpr const char* kWiped = "wiped";

// The wiping window's pause: the first mirror its wipe opens after its first call to the cloud
// (the look at the vehicle list) is opened once the test lets it go on. That is in the step of
// the first vehicle, whose deletion the wipe queues then, before or after that opening.
std::atomic<bool> g_called_cloud{false};
std::atomic<bool> g_paused{false};

void pause_at_the_vehicle_step() {
    cases::CloudEnv env = *cases::cloud_env();
    env.account = [account = env.account] {
        g_called_cloud = true;
        return account();
    };
    env.open_mirror = [open = env.open_mirror, wiping = std::this_thread::get_id()] {
        if (std::this_thread::get_id() == wiping && g_called_cloud && !g_paused.exchange(true)) {
            mark_stage(kAtVehicleStep);
            (void)test_support::wait_until([] { return test_support::stage_marked(kGoOn); }, test_support::kRunLimit);
        }
        return open();
    };
    cases::set_cloud_env(std::move(env));
}

// The window that drains: it claims the outbox lock, listens for wakes with the program's own
// action, and runs the delete drain its start runs; then it idles until it is killed.
// The window that wipes: it drains too, and runs the wipe job of the user's "delete from the
// cloud", paused in the step of its first vehicle; then it idles until it is killed.
// The window that chooses: it finds the lock held and saves the user's "keep in the cloud"
// ("choosing"; "choosing-patiently" waits as long as the test for a question the cloud holds).
// Exit codes: 10 the claim came out otherwise, 11 the choice was not applied, 12 no outcome.
TEST(WipeChoiceChild, Window) {
    const char* window = std::getenv(kWindowVariable);
    if (!test_support::in_window_child() || window == nullptr) {
        GTEST_SKIP() << "runs only as a window of the wipe choice test";
    }
    test_support::install_window_cloud_env();
    settings::load_settings();
    // The window that chooses patiently asks nothing of the outbox lock: the window that chose
    // the wipe again is the test program itself, which never claims it.
    const bool drains = std::string_view(window) != "choosing-patiently" &&
                        sync::claim_outboxes(test_support::window_config_dir());
    if (std::string_view(window) == "draining") {
        if (!drains) std::_Exit(10);
        sync::listen_for_outbox_wakes(StartupServices::system().other_window_queued);
        sync::drain_delete_outbox();
        mark_stage(kDrained);
        for (;;) ::pause();
    }
    if (std::string_view(window) == "wiping") {
        if (!drains) std::_Exit(10);
        sync::listen_for_outbox_wakes(StartupServices::system().other_window_queued);
        pause_at_the_vehicle_step();
        auto [reports, report] = util::make_channel<sync::WipeReport>();
        sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
        mark_stage(kWiped);
        for (;;) ::pause();
    }
    if (drains) std::_Exit(10);
    if (std::string_view(window) == "choosing-patiently") {
        // The question the cloud holds is not given up meanwhile.
        cases::CloudEnv env = *cases::cloud_env();
        env.sync_timeout = 2 * test_support::kPatience;
        cases::set_cloud_env(std::move(env));
    }
    std::ofstream(std::filesystem::path(std::getenv(test_support::kStageMarksVariable)) / kChoosingPid) << ::getpid();
    auto outcome = save_chosen_storage_mode(settings::CaseStorageMode::LocalOnly);
    if (!settings::wait_for_background_saves(test_support::kPatience)) std::_Exit(12);
    auto saved = outcome.try_recv();
    if (!saved.value) std::_Exit(12);
    std::_Exit(*saved.value ? 0 : 11);
}

struct WipeWorld {
    test_support::TwoWindows w;
    settings::Settings before = settings::get();

    ~WipeWorld() {
        cases::set_cloud_env(cases::CloudEnv::system());
        settings::update([&](settings::Settings& s) { s = before; });
    }

    // One case and its vehicle, synced; local-only storage saved; the wipe cut off after it
    // queued the deletions of both (no account here: its own pass sent nothing).
    void cut_off_wipe() {
        ASSERT_TRUE(w.ready());
        cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
        ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, 1));
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        settings::save_settings();
        ASSERT_TRUE(sync::mark_wipe_started());
        EXPECT_TRUE(sync::wipe_remote().pending);
    }

    // Until the choosing window waits for the hold on tombstone sends (or has ended).
    void until_waiting_on_sends(test_support::TestChild& choosing) {
        pid_t pid = 0;
        ASSERT_TRUE(test_support::wait_until([&] {
            std::ifstream(w.marks / kChoosingPid) >> pid;
            return pid != 0 || !choosing.running();
        }));
        const std::filesystem::path sends_lock =
            sync::delete_outbox_dir()->parent_path() / (std::string(sync::kDeleteOutboxDir) + ".lock");
        ASSERT_TRUE(test_support::wait_until(
            [&] { return !choosing.running() || test_support::waits_for_flock(pid, sends_lock); }));
    }
};

TEST(WipeChoiceInASecondWindow, WaitsForTheDeletionTheDrainingWindowHasInFlight) {
    WipeWorld world;
    ASSERT_NO_FATAL_FAILURE(world.cut_off_wipe());
    auto& w = world.w;
    const std::string copy = cases_test::server_id(0);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    w.cloud.script("DELETE", "/cases/" + copy,
                   {.status = 204, .hold = [&] {
                        held = true;
                        (void)test_support::wait_until([&] { return release.load(); }, test_support::kRunLimit);
                        w.cloud.remove_case_detail(copy);
                    }});

    test_support::TestChild draining("WipeChoiceChild.Window", w.variables(kWindowVariable, "draining"));
    ASSERT_TRUE(test_support::wait_until([&] { return held.load() || !draining.running(); }));
    ASSERT_TRUE(held) << "the draining window sent no deletion";

    test_support::TestChild choosing("WipeChoiceChild.Window", w.variables(kWindowVariable, "choosing"));
    // The choice is recorded at once; its take-back then waits for the deletion in flight.
    ASSERT_NO_FATAL_FAILURE(world.until_waiting_on_sends(choosing));
    release = true;
    const auto chosen = choosing.wait();
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_TRUE(chosen->exited_normally() && chosen->code == 0) << "code " << chosen->code;
    EXPECT_TRUE(w.reached(draining, kDrained));

    // The copy the draining window deleted: its case is local-only here, known to no map.
    EXPECT_FALSE(w.cloud.has_case_detail(copy));
    EXPECT_EQ(sync::delivered_external_id(cases_test::case_id(0)), std::nullopt);
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    EXPECT_EQ(cases::mirror::case_external_id_on(*db, cases_test::case_id(0)), std::nullopt);
    // The rest of the wipe, its vehicle's deletion, was taken back.
    EXPECT_FALSE(sync::wipe_marked());
    const auto left = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty()) << left->size() << " deletions left";
    EXPECT_EQ(w.cloud.vehicle_count(), 1u);
}

TEST(WipeChoiceInASecondWindow, TakesBackTheVehicleStepTheWipeIsIn) {
    WipeWorld world;
    auto& w = world.w;
    ASSERT_TRUE(w.ready());
    cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
    constexpr int kCases = 20;  // two vehicles, ten cases each, each with its problem's diagnostic
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, kCases, true));

    test_support::TestChild wiping("WipeChoiceChild.Window", w.variables(kWindowVariable, "wiping"));
    ASSERT_TRUE(w.reached(wiping, kAtVehicleStep)) << "the wipe never came to its vehicles";
    const size_t choice_at = w.cloud.request_count();
    test_support::TestChild choosing("WipeChoiceChild.Window", w.variables(kWindowVariable, "choosing"));
    ASSERT_NO_FATAL_FAILURE(world.until_waiting_on_sends(choosing));
    w.mark_for_children(kGoOn);
    const auto chosen = choosing.wait();
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_TRUE(chosen->exited_normally() && chosen->code == 0) << "code " << chosen->code;
    ASSERT_TRUE(w.reached(wiping, kWiped));

    // Nothing of the declined wipe went out after the choice, nor waits to.
    const auto requests = w.cloud.requests();
    for (size_t r = choice_at; r < requests.size(); ++r) {
        EXPECT_NE(requests[r].method, "DELETE") << "sent after the choice: " << requests[r].target;
    }
    EXPECT_FALSE(sync::wipe_marked());
    const auto left = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty()) << left->size() << " deletions left";
    EXPECT_EQ(w.cloud.vehicle_count(), 2u);
    // Every case is still here, synced again, with its diagnostic.
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    auto diagnostics = cases::mirror::Statement::prepare(*db, "SELECT COUNT(*) FROM diagnostics");
    ASSERT_TRUE(diagnostics && diagnostics->step().value_or(false));
    EXPECT_EQ(diagnostics->int64(0).value_or(-1), kCases);
    const auto here = cases_test::mirror_cases();
    EXPECT_EQ(here.size(), size_t{kCases}) << "cases lost here";
    for (const cases::CaseDetail& d : here) {
        EXPECT_FALSE(d.external_id.empty()) << d.client_uuid;
        EXPECT_EQ(sync::delivered_external_id(d.client_uuid), d.external_id) << d.client_uuid;
        EXPECT_TRUE(w.cloud.has_case_detail(d.external_id)) << d.client_uuid;
    }
}

// The user declines a wipe cut off after its first ten cases, and chooses the wipe again in this
// window while the other window's take-back of the first asks the cloud about a deletion that went
// out without an answer. The take-back puts back the first wipe's cases, and leaves the batch the
// second wipe is switching to that wipe: every copy in the cloud is deleted by the second wipe,
// the ten the take-back gave their ids back to as well, and no case local-only here is known as
// delivered. The choice is made in the other window; this one drains.
TEST(WipeChoiceInASecondWindow, AWipeChosenAgainWhileTheTakeBackAsksKeepsItsBatch) {
    WipeWorld world;
    auto& w = world.w;
    ASSERT_TRUE(w.ready());
    cases::CloudEnv keyed = test_support::keyed_cloud_env(w.key);
    keyed.account = [base = w.cloud.base_url()] { return cases::api::CloudAccount{base, test_support::kWindowToken}; };
    cases::set_cloud_env(std::move(keyed));
    constexpr int kCases = 20;
    constexpr int kFirstWiped = 10;
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, kCases));
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    settings::save_settings();

    // The first wipe, cut off after its first ten cases; the deletion of the first copy went out
    // and got no answer.
    ASSERT_TRUE(sync::mark_wipe_started());
    const std::optional<std::string> first = sync::name_of_marked_wipe();
    ASSERT_TRUE(first);
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        std::vector<std::string> forgotten;
        for (int i = 0; i < kFirstWiped; ++i) {
            ASSERT_TRUE(sync::write_tombstone(
                {sync::CaseRemoteOnlyTombstone{cases_test::case_id(i), cases_test::server_id(i), first, i == 0}}));
            ASSERT_TRUE(cases::mirror::clear_case_external_id_on(*db, cases_test::case_id(i)));
            forgotten.push_back(cases_test::case_id(i));
        }
        sync::forget_delivered_cases(forgotten);
    }
    test_support::HeldReply asked({.apply = true});  // the copy is still there
    w.cloud.script("GET", "/cases/" + cases_test::server_id(0), asked.reply());

    // The other window declines it; its take-back asks the cloud, which holds the question.
    test_support::TestChild choosing("WipeChoiceChild.Window", w.variables(kWindowVariable, "choosing-patiently"));
    ASSERT_TRUE(test_support::wait_until([&] { return asked.held() || !choosing.running(); }));
    ASSERT_TRUE(asked.held()) << "the take-back did not ask the cloud";

    // This window's wipe, chosen again: once it has recorded its batch and marked it, the cloud
    // answers the take-back, which ends before the wipe goes on with the batch.
    std::optional<util::Result<platform::ExitStatus>> chosen;
    std::atomic<bool> batch_marked{false};
    sync::MediaSide side;
    side.mark_cases_local_only = [&](std::span<const std::pair<std::string, std::string>>) {
        batch_marked = true;
        return 0u;
    };
    const auto side_before = sync::media_side();
    sync::set_media_side(std::move(side));
    cases::CloudEnv env = *cases::cloud_env();
    env.open_mirror = [open = env.open_mirror, &chosen, &batch_marked, &asked, &choosing] {
        if (batch_marked && !chosen) {
            asked.release();
            chosen = choosing.wait();
        }
        return open();
    };
    cases::set_cloud_env(std::move(env));
    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    sync::set_media_side(*side_before);
    ASSERT_TRUE(chosen) << "the wipe never took up a batch";
    ASSERT_TRUE(*chosen) << chosen->error();
    EXPECT_TRUE((*chosen)->exited_normally() && (*chosen)->code == 0) << "code " << (*chosen)->code;
    ASSERT_TRUE(report.try_recv().value);

    std::vector<std::string> left;
    for (int i = 0; i < kCases; ++i) {
        if (w.cloud.has_case_detail(cases_test::server_id(i))) left.push_back(cases_test::case_id(i));
    }
    EXPECT_TRUE(left.empty()) << left.size() << " copies stay in the cloud: " << fmt::format("{}", fmt::join(left, " "));
    EXPECT_EQ(w.cloud.vehicle_count(), 0u);
    std::vector<std::string> called_delivered;
    for (const cases::CaseDetail& d : cases_test::mirror_cases()) {
        EXPECT_EQ(d.external_id, "") << d.client_uuid;
        if (sync::delivered_external_id(d.client_uuid)) called_delivered.push_back(d.client_uuid);
    }
    EXPECT_TRUE(called_delivered.empty()) << "local-only here, delivered in the map: "
                                          << fmt::format("{}", fmt::join(called_delivered, " "));
    EXPECT_FALSE(sync::wipe_marked());
}

}  // namespace
}  // namespace app
