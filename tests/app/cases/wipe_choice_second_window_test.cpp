// A storage choice made in a second window while the window that drains sends a deletion of the
// cloud wipe that choice declines. The draining window's DELETE of a case's copy is in flight
// (the fake cloud holds it) when the second window saves "keep in the cloud": its take-back waits
// for that deletion to be settled, so the case whose copy went stays local-only here, with no
// server id that the cloud no longer knows, and the rest of the wipe is taken back. Each window
// is this test program run again with a child test selected, against one fake cloud.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/app_create.hpp"
#include "app/cases/storage_switch.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/flock_wait.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"
#include "cases/synced_cases.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using test_support::mark_stage;

constexpr const char* kWindowVariable = "QRV_WIPE_CHOICE_WINDOW";  // "draining" or "choosing"
constexpr const char* kDrained = "drained";
constexpr const char* kChoosingPid = "choosing-pid";

// The window that drains: it claims the outbox lock, listens for wakes with the program's own
// action, and runs the delete drain its start runs; then it idles until it is killed.
// The window that chooses: it finds the lock held and saves the user's "keep in the cloud".
// Exit codes: 10 the claim came out otherwise, 11 the choice was not applied, 12 no outcome.
TEST(WipeChoiceChild, Window) {
    const char* window = std::getenv(kWindowVariable);
    if (!test_support::in_window_child() || window == nullptr) {
        GTEST_SKIP() << "runs only as a window of the wipe choice test";
    }
    test_support::install_window_cloud_env();
    settings::load_settings();
    const bool drains = sync::claim_outboxes(test_support::window_config_dir());
    if (std::string_view(window) == "draining") {
        if (!drains) std::_Exit(10);
        sync::listen_for_outbox_wakes(StartupServices::system().other_window_queued);
        sync::drain_delete_outbox();
        mark_stage(kDrained);
        for (;;) ::pause();
    }
    if (drains) std::_Exit(10);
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
    pid_t pid = 0;
    ASSERT_TRUE(test_support::wait_until([&] {
        std::ifstream(w.marks / kChoosingPid) >> pid;
        return pid != 0 || !choosing.running();
    }));
    const std::filesystem::path sends_lock =
        sync::delete_outbox_dir()->parent_path() / (std::string(sync::kDeleteOutboxDir) + ".lock");
    ASSERT_TRUE(test_support::wait_until([&] { return !choosing.running() || test_support::waits_for_flock(pid, sends_lock); }));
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

}  // namespace
}  // namespace app
