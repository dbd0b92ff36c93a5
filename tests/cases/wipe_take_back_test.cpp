// The take-back of a cloud wipe the user declined: a wipe cut off (its deletions queued while the
// cloud was away, its mark left) is declined by the user's next choice of a storage mode, which
// gives the cases their server ids back, takes back the deletions the wipe queued and removes the
// mark, so that nothing of it reaches the cloud. A wipe of the previous release, whose mark and
// tombstones name no wipe, is taken back as this release's is; the user's own deletions beside a
// wipe still go out; and a take-back that cannot run keeps the mark, declined, for a start to
// finish, while no window sends what it would take back.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cases/api/account.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/mirror/sqlite_api.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cases/sync/wipe_take_back.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/flock_wait.hpp"
#include "support/held_reply.hpp"
#include "support/test_child.hpp"
#include "synced_cases.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace sync = cases::sync;
namespace mc = cases::media_cache;
using namespace cases_test;

constexpr int kCases = 20;  // two vehicles

std::string picture(int i) { return "pic-" + case_id(i); }

// What a take-back is to end in: every case synced here again, with its pictures no longer
// local-only, except the `gone` ones, whose cloud copies went before the choice or go with the
// user's own deletion after it, and which are local-only here where they are still here.
struct Kept {
    std::set<std::string> gone;
    std::set<std::string> vehicles_gone;
    std::set<std::string> users_own;  // the DELETEs that still go after the choice: the user's own
    size_t users_tombstones = 0;      // the tombstones left for them
};

class WipeTakeBack : public SettingsCloudTest {
protected:
    void SetUp() override {
        SettingsCloudTest::SetUp();
        cases::media::install_media_side();
        put_synced_cases(cloud_, kCases);
        const std::vector<uint8_t> bytes(16, 7);
        for (int i = 0; i < kCases; ++i) {
            ASSERT_TRUE(mc::store_download(picture(i), case_id(i), server_id(i), "screenshot", std::nullopt, bytes));
        }
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        settings::save_settings();
    }
    void TearDown() override {
        sync::set_media_side({});
        SettingsCloudTest::TearDown();
    }

    // This release's wipe, cut off after it queued its deletions while the cloud was away.
    void cut_off_wipe() {
        ASSERT_TRUE(sync::mark_wipe_started());
        cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
        EXPECT_TRUE(sync::wipe_remote().pending);
        cloud_.set_outage(std::nullopt);
    }

    // What the previous release's wipe left when it was cut off after its first `done` cases (all
    // of them: its vehicles too): the mark `mark`, tombstones naming no wipe, those cases local
    // here with their cached media marked local-only.
    // With `amid_batch`, it was cut off amid its one batch of every case, recorded in its form,
    // which names no wipe: the cases after the first `done` kept their server ids, with their
    // media marked local-only and forgotten in the delivered-cases map.
    void previous_release_wipe(const char* mark, int done, bool amid_batch = false) {
        ASSERT_TRUE(util::write_file_atomic(*sync::wipe_mark_path(), mark));
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        std::vector<std::pair<std::string, std::string>> wiped;
        std::vector<std::string> forgotten;
        if (amid_batch) {
            std::string batch = R"({"cases":[)";
            for (int i = 0; i < kCases; ++i) batch += fmt::format(R"({}["{}","{}"])", i > 0 ? "," : "", case_id(i), server_id(i));
            ASSERT_TRUE(util::write_file_atomic(*cases::config_folder() / sync::kWipeBatchFile, batch + "]}\n"));
            for (int i = done; i < kCases; ++i) {
                wiped.emplace_back(case_id(i), server_id(i));
                forgotten.push_back(case_id(i));
            }
            (void)mc::mark_cases_local_only(wiped);
            sync::forget_delivered_cases(forgotten);
            wiped.clear();
            forgotten.clear();
        }
        for (int i = 0; i < done; ++i) {
            wiped.emplace_back(case_id(i), server_id(i));
            forgotten.push_back(case_id(i));
        }
        (void)mc::mark_cases_local_only(wiped);
        sync::forget_delivered_cases(forgotten);
        for (const auto& [client, server] : wiped) {
            ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{client, server}}));
            ASSERT_TRUE(cases::mirror::clear_case_external_id_on(*db, client, server));
        }
        if (done < kCases) return;
        for (int v = 0; v * kCasesPerPlate < kCases; ++v) {
            ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{vehicle_id(v)}}));
        }
    }

    // The user's choice, made here; the requests the cloud got before it are not its concern.
    void choose() {
        choice_at_ = cloud_.request_count();
        ASSERT_TRUE(sync::apply_storage_choice_to_wipe(sync::wipe_marks_written()));
    }

    // As above, the mark gone, nothing of the wipe left queued (nor counted) once the choice is
    // made, and once the delete drain has run, no deletion sent since the choice but the user's
    // own, and every case and vehicle still in the cloud but the gone ones.
    void expect_kept(const Kept& k = {}) {
        EXPECT_FALSE(sync::wipe_marked());
        EXPECT_FALSE(sync::wipe_to_resume({})) << "the next start would wipe the cloud";
        std::vector<std::string> local;
        for (const cases::CaseDetail& d : mirror_cases()) {
            const bool synced = !d.external_id.empty() || sync::delivered_external_id(d.client_uuid);
            if (k.gone.contains(d.client_uuid)) {
                EXPECT_FALSE(synced) << d.client_uuid << " is known as synced, its copy gone";
            } else if (d.external_id.empty() || sync::delivered_external_id(d.client_uuid) != d.external_id) {
                local.push_back(d.client_uuid);
            }
        }
        EXPECT_TRUE(local.empty()) << "not synced again: " << fmt::format("{}", fmt::join(local, " "));
        std::vector<std::string> local_only_pictures;
        for (int i = 0; i < kCases; ++i) {
            if (!k.gone.contains(case_id(i)) && mc::is_local_only(picture(i))) local_only_pictures.push_back(picture(i));
        }
        EXPECT_TRUE(local_only_pictures.empty()) << fmt::format("{}", fmt::join(local_only_pictures, " "));
        const auto queued = sync::load_tombstones(*sync::delete_outbox_dir());
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->size(), k.users_tombstones) << "deletions left waiting, which local-only storage never sends";

        sync::drain_delete_outbox();
        const auto requests = cloud_.requests();
        for (size_t r = choice_at_; r < requests.size(); ++r) {
            if (requests[r].method != "DELETE") continue;
            EXPECT_TRUE(k.users_own.contains(requests[r].target)) << "sent after the choice: " << requests[r].target;
        }
        for (int i = 0; i < kCases; ++i) {
            EXPECT_EQ(cloud_.has_case_detail(server_id(i)), !k.gone.contains(case_id(i))) << case_id(i);
        }
        EXPECT_EQ(cloud_.vehicle_count(), size_t{kCases / kCasesPerPlate} - k.vehicles_gone.size());
        const auto left = sync::load_tombstones(*sync::delete_outbox_dir());
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->empty()) << left->size() << " deletions left";
    }

    size_t choice_at_ = 0;
};

TEST_F(WipeTakeBack, TheUsersChoiceKeepsTheCloudCopiesAWipeCutOffWasToDelete) {
    cut_off_wipe();
    ASSERT_EQ(tombstoned().size(), size_t{kCases});
    choose();
    expect_kept();
}

// A case saved here whose upload went out and got no answer, with no server id here: the wipe
// queued the look-up of the copy it may have made, which names no server id. The take-back has no
// id to give back: the case stays local-only, known to no map, and the look-up goes with the
// rest of the wipe.
TEST_F(WipeTakeBack, TheLookUpOfACopyNoIdNamesGoesWithTheTakeBack) {
    constexpr const char* kUnanswered = "sent-without-an-answer";
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        cases::CaseDetail d;
        d.client_uuid = kUnanswered;
        d.status = "saved";
        d.plate = plate(0);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(sync::record_unanswered(kUnanswered, d.plate, std::nullopt, sync::unanswered_stamp()));
    }
    cut_off_wipe();
    ASSERT_TRUE(lookup_queued(kUnanswered, sync::read_wipe_mark()->wipe));
    choose();
    expect_kept({.gone = {kUnanswered}});
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    EXPECT_EQ(cases::mirror::case_external_id_on(*db, kUnanswered), std::nullopt);
}

// The previous release wrote its mark as "wipe" (or a record naming no wipe) and tombstones that
// name no wipe, nor whether it sent them; this release may also have run such a wipe again before
// the user chose.
struct PreviousRelease {
    const char* name;
    const char* mark;
    int done;              // the cases the previous release's wipe had queued when it was cut off
    bool resumed;          // run again by this release, cut off in turn
    int carried_out = -1;  // the case whose DELETE the cloud carried out as that wipe was cut off
    bool amid_batch = false;  // cut off amid its batch, which it recorded naming no wipe
};

void PrintTo(const PreviousRelease& p, std::ostream* os) { *os << p.name; }

class PreviousReleaseWipe : public WipeTakeBack, public ::testing::WithParamInterface<PreviousRelease> {};

TEST_P(PreviousReleaseWipe, IsTakenBackAsThisReleasesIs) {
    const PreviousRelease& p = GetParam();
    previous_release_wipe(p.mark, p.done, p.amid_batch);
    Kept kept;
    if (p.carried_out >= 0) {
        cloud_.remove_case_detail(server_id(p.carried_out));
        kept.gone = {case_id(p.carried_out)};
    }
    if (p.resumed) {
        ASSERT_TRUE(sync::wipe_to_resume({}));
        cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
        (void)sync::wipe_remote();  // cut off before its report
        cloud_.set_outage(std::nullopt);
        ASSERT_EQ(tombstoned().size(), size_t{kCases});
        // What it queued names the wipe of the mark, which it named.
        const auto mark = sync::read_wipe_mark();
        ASSERT_TRUE(mark && mark->wipe);
        const auto entries = sync::load_tombstones(*sync::delete_outbox_dir());
        ASSERT_TRUE(entries);
        size_t named = 0;
        for (const auto& e : *entries) named += sync::wipe_of(e.tombstone) == mark->wipe;
        EXPECT_EQ(named, static_cast<size_t>(kCases - p.done + kCases / kCasesPerPlate));
    }
    choose();
    expect_kept(kept);
}

INSTANTIATE_TEST_SUITE_P(Marks, PreviousReleaseWipe,
                         ::testing::Values(PreviousRelease{"AsItWroteIt", "wipe\n", kCases, false},
                                           PreviousRelease{"NamingNothing", "{}\n", kCases, false},
                                           PreviousRelease{"RunAgainByThisRelease", "wipe\n", kCases / 2, true},
                                           PreviousRelease{"CutOffMidDelete", "wipe\n", kCases, false, 5},
                                           PreviousRelease{"CutOffAmidItsBatch", "wipe\n", kCases / 2, false, -1, true}),
                         [](const ::testing::TestParamInfo<PreviousRelease>& info) { return std::string(info.param.name); });

// A user's own deletions beside a wipe are the user's: the deletion of a vehicle queued before the
// wipe, which the wipe also lists, and that of a case deleted here after the wipe made it
// local-only. The take-back leaves both, and they reach the cloud.
TEST_F(WipeTakeBack, TheUsersOwnDeletionsBesideAWipeStillGo) {
    cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{vehicle_id(1)}}));
    cloud_.set_outage(std::nullopt);
    cut_off_wipe();
    {
        // As the browser deletes a case of local-only storage: its rows here, its own tombstone.
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM case_details WHERE case_client_uuid = ?1", case_id(3)));
        ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{case_id(3), std::nullopt}}));
    }
    choose();
    // The vehicle's deletion takes its cases with it in the cloud: only the case is counted here.
    expect_kept({.gone = {case_id(3)},
                 .vehicles_gone = {vehicle_id(1)},
                 .users_own = {"/cases/" + server_id(3), "/cases/vehicles/" + vehicle_id(1)},
                 .users_tombstones = 3});
}

// The wipe's pass deletes the cases' copies, then a vehicle's DELETE fails: the tombstone records
// that it was sent, and the cloud alone knows whether it went through. The user's choice keeps a
// vehicle the cloud still holds (the cloud would take with it every case filed under it later),
// settles one the cloud says is gone, and sends nothing of the wipe after the choice.
struct FailedVehicleDeletion {
    const char* name;
    test_support::FakeCloud::Reply reply;
    bool carried_out;  // the cloud deleted the vehicle before the answer was lost
};

void PrintTo(const FailedVehicleDeletion& f, std::ostream* os) { *os << f.name; }

class WipeVehicleDeletionFailed : public WipeTakeBack, public ::testing::WithParamInterface<FailedVehicleDeletion> {};

TEST_P(WipeVehicleDeletionFailed, IsTakenBackUnlessTheCloudSaysTheVehicleIsGone) {
    const FailedVehicleDeletion& f = GetParam();
    const auto sent = std::make_shared<std::atomic<int>>(-1);
    for (int v = 0; v * kCasesPerPlate < kCases; ++v) {
        test_support::FakeCloud::Reply reply = f.reply;
        reply.hold = [this, sent, v, carried_out = f.carried_out] {
            if (carried_out) cloud_.remove_vehicle(vehicle_id(v));
            *sent = v;
        };
        cloud_.script("DELETE", "/cases/vehicles/" + vehicle_id(v), reply);
    }
    ASSERT_TRUE(sync::mark_wipe_started());
    EXPECT_TRUE(sync::wipe_remote().pending);
    ASSERT_GE(sent->load(), 0) << "no vehicle's deletion was sent";
    Kept kept;
    for (int i = 0; i < kCases; ++i) kept.gone.insert(case_id(i));  // the pass deleted every copy
    if (f.carried_out) kept.vehicles_gone = {vehicle_id(*sent)};
    choose();
    expect_kept(kept);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WipeVehicleDeletionFailed,
    ::testing::Values(FailedVehicleDeletion{"Unavailable", {.status = 503}, false},
                      FailedVehicleDeletion{"ConnectionDropped", {.drop = true}, false},
                      FailedVehicleDeletion{"CarriedOutAnswerLost", {.drop = true}, true}),
    [](const ::testing::TestParamInfo<FailedVehicleDeletion>& info) { return std::string(info.param.name); });

// A pass of the delete drain killed with a wipe's DELETE in flight, which the cloud carried out:
// the user's later choice keeps every other copy, and the case whose copy went stays local-only
// here, as a case the cloud no longer knows, instead of getting back a server id the cloud no
// longer has. The pass runs in a process of its own, this test program with the child test
// selected.
constexpr const char* kDrainKeyVariable = "QRV_TAKE_BACK_DRAIN_KEY";

TEST(WipeTakeBackDrainChild, Drain) {
    const char* key = std::getenv(kDrainKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the draining process of the take-back test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    settings::load_settings();
    sync::drain_delete_outbox();
    _exit(4);  // not killed: the test would prove nothing
}

TEST_F(WipeTakeBack, ACopyDeletedByAPassKilledBeforeItSettledStaysGone) {
    cut_off_wipe();
    struct InFlight {
        std::atomic<int> deleted{-1};
        std::atomic<bool> release{false};
    };
    const auto in_flight = std::make_shared<InFlight>();
    for (int i = 0; i < kCases; ++i) {
        cloud_.script("DELETE", "/cases/" + server_id(i), {.status = 204, .hold = [this, in_flight, i] {
                                                               cloud_.remove_case_detail(server_id(i));
                                                               in_flight->deleted = i;
                                                               (void)test_support::wait_until(
                                                                   [&] { return in_flight->release.load(); });
                                                           }});
    }
    {
        test_support::TestChild child("WipeTakeBackDrainChild.Drain",
                                      {{kDrainKeyVariable, test_support::key_hex(key_)},
                                       {cases::api::kApiBaseVariable, cloud_.base_url()},
                                       {cases::api::kAccessTokenVariable, kTestToken}});
        ASSERT_TRUE(test_support::wait_until([&] { return in_flight->deleted >= 0 || !child.running(); }));
        const auto killed = child.kill();
        in_flight->release = true;
        ASSERT_TRUE(killed) << killed.error();
        ASSERT_EQ(killed->signal, SIGKILL) << "exit code " << killed->code;
    }
    ASSERT_GE(in_flight->deleted.load(), 0) << "the pass sent no deletion";
    choose();
    expect_kept({.gone = {case_id(in_flight->deleted)}});
}

// Another window's own deletion goes out while the take-back waits for the cloud to say whether
// a deletion of the wipe that went out unanswered went through: the take-back holds the sends of
// every window to list the wipe's deletions and to settle them, not while it asks. It still
// decides as the cloud answers. The other window is this test program run with the child test
// selected; it writes its pid where the test can see whether it waits for the hold.
constexpr const char* kOwnDeletionKeyVariable = "QRV_TAKE_BACK_OWN_DELETION_KEY";
constexpr const char* kOwnDeletionPidVariable = "QRV_TAKE_BACK_OWN_DELETION_PID";
constexpr const char* kOwnCase = "deleted-in-another-window";
constexpr const char* kOwnCopy = "srv-deleted-in-another-window";

TEST(WipeTakeBackOwnDeletionChild, Delete) {
    const char* key = std::getenv(kOwnDeletionKeyVariable);
    const char* pid_file = std::getenv(kOwnDeletionPidVariable);
    if (key == nullptr || pid_file == nullptr) GTEST_SKIP() << "runs only as the other window of the take-back test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    settings::load_settings();
    std::ofstream(pid_file) << ::getpid();
    if (!sync::write_tombstone({sync::CaseTombstone{kOwnCase, kOwnCopy}})) _exit(10);
    sync::delete_drain_thread_body();
    _exit(0);
}

TEST_F(WipeTakeBack, AnotherWindowsOwnDeletionGoesOutWhileTheCloudIsAsked) {
    // The question the cloud holds is not given up meanwhile.
    install(true, true, std::chrono::duration_cast<std::chrono::milliseconds>(2 * test_support::kPatience));
    cut_off_wipe();
    // No run of the drains here, which the outage armed, takes the hold while the cloud is asked.
    sync::disarm_retry();
    // The wipe's pass sent one deletion, whose answer the outage dropped: the cloud is asked about it.
    std::vector<std::string> sent;
    const auto queued = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(queued);
    for (const auto& e : *queued) {
        const auto* t = std::get_if<sync::CaseRemoteOnlyTombstone>(&e.tombstone.v);
        if (t && t->sent) sent.push_back(t->case_external_id);
    }
    ASSERT_EQ(sent.size(), 1u);
    test_support::HeldReply asked({.apply = true});  // the copy is there
    cloud_.script("GET", "/cases/" + sent.front(), asked.reply());
    cloud_.put_case_detail(kOwnCopy, "{}");

    choice_at_ = cloud_.request_count();
    util::Status chosen = util::fail("not made");
    std::thread choosing([&] { chosen = sync::apply_storage_choice_to_wipe(sync::wipe_marks_written()); });
    const bool held = test_support::wait_until([&] { return asked.held() || !sync::wipe_marked(); });
    bool went = false;
    if (held && asked.held()) {
        const std::filesystem::path pid_file = home_ / "own-deletion-pid";
        const std::filesystem::path sends_lock =
            sync::delete_outbox_dir()->parent_path() / (std::string(sync::kDeleteOutboxDir) + ".lock");
        test_support::TestChild other("WipeTakeBackOwnDeletionChild.Delete",
                                      {{kOwnDeletionKeyVariable, test_support::key_hex(key_)},
                                       {kOwnDeletionPidVariable, pid_file.string()},
                                       {cases::api::kApiBaseVariable, cloud_.base_url()},
                                       {cases::api::kAccessTokenVariable, kTestToken}});
        // Until the deletion reached the cloud, or the other window waits for the hold.
        (void)test_support::wait_until([&] {
            pid_t pid = 0;
            std::ifstream(pid_file) >> pid;
            return !cloud_.has_case_detail(kOwnCopy) || !other.running() ||
                   (pid != 0 && test_support::waits_for_flock(pid, sends_lock));
        });
        went = !cloud_.has_case_detail(kOwnCopy);
        asked.release();
        const auto ended = other.wait();
        EXPECT_TRUE(ended && ended->exited_normally() && ended->code == 0);
    }
    asked.release();
    choosing.join();
    ASSERT_TRUE(held && asked.held()) << "the take-back did not ask the cloud";
    EXPECT_TRUE(went) << "the other window's deletion waited for the take-back's question";
    ASSERT_TRUE(chosen) << chosen.error();
    expect_kept({.users_own = {"/cases/" + std::string(kOwnCopy)}});
}

// The user deletes a vehicle in another window while the take-back asks the cloud whether the
// wipe's deletion of that vehicle, which went out unanswered, went through: the deletion queued in
// its place is the user's own, of which the answer says nothing. It stays, and goes out.
TEST_F(WipeTakeBack, AVehicleTheUserDeletesWhileTheCloudIsAskedGoes) {
    for (int v = 0; v * kCasesPerPlate < kCases; ++v) {
        cloud_.script("DELETE", "/cases/vehicles/" + vehicle_id(v), {.status = 503});
    }
    ASSERT_TRUE(sync::mark_wipe_started());
    EXPECT_TRUE(sync::wipe_remote().pending);
    sync::disarm_retry();  // the user's deletion goes with the drain run below, not before
    std::optional<std::string> sent;
    const auto queued = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(queued);
    for (const auto& e : *queued) {
        const auto* t = std::get_if<sync::VehicleTombstone>(&e.tombstone.v);
        if (t && t->sent) sent = t->external_id;
    }
    ASSERT_TRUE(sent) << "no vehicle's deletion went out";
    cloud_.script("GET", "/cases/vehicles/" + *sent,
                  {.hold = [id = *sent] { ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{id}})); },
                   .apply = true});
    Kept kept;
    for (int i = 0; i < kCases; ++i) kept.gone.insert(case_id(i));  // the pass deleted every copy
    kept.vehicles_gone = {*sent};
    kept.users_own = {"/cases/vehicles/" + *sent};
    kept.users_tombstones = 1;
    choose();
    expect_kept(kept);
}

// A take-back that cannot run (the mirror does not open) keeps the mark, declined: meanwhile no
// pass sends the deletions it would take back, and a start that finds it finishes it.
TEST_F(WipeTakeBack, ATakeBackThatCannotRunNowIsFinishedByAStart) {
    cut_off_wipe();
    cases::CloudEnv env = *cases::cloud_env();
    env.open_mirror = [] { return std::optional<cases::mirror::MirrorConnection>(); };
    cases::set_cloud_env(std::move(env));
    choice_at_ = cloud_.request_count();
    EXPECT_FALSE(sync::apply_storage_choice_to_wipe(sync::wipe_marks_written()));
    ASSERT_TRUE(sync::read_wipe_mark());
    EXPECT_TRUE(sync::read_wipe_mark()->declined);
    EXPECT_EQ(tombstoned().size(), size_t{kCases}) << "cases left with neither a server id nor a tombstone";
    sync::drain_delete_outbox();
    for (int i = 0; i < kCases; ++i) EXPECT_TRUE(cloud_.has_case_detail(server_id(i))) << "sent while declined";

    install(true);  // the next start's mirror opens
    EXPECT_FALSE(sync::wipe_to_resume({}));
    expect_kept();
}

// The user's choice killed at each step of its take-back: once the choice is recorded, every cut
// ends in it. Until a start finishes the take-back, every case has its server id or its
// tombstone, and no pass sends a deletion the take-back is to withdraw; the start finishes it,
// whatever ran first. The choosing process is this test program run with the child test selected.
constexpr const char* kKeyVariable = "QRV_TAKE_BACK_KEY";
constexpr const char* kKillAtVariable = "QRV_TAKE_BACK_KILL_AT";

enum class KillAt {
    ChoiceRecorded,  // the mark declined, as the take-back opens the mirror
    MidIds,          // as the n-th case gets its server id back, before that is committed
    IdsBack,         // the ids committed and in the delivered-cases map, before the tombstones go
};

constexpr long kKillAtCase = kCases / 2;

void die() { ::kill(::getpid(), SIGKILL); }

std::atomic<long> g_restoring{0};

void on_restore(void*, int op, const char*, const char* table, sqlite3_int64) {
    if (op == SQLITE_UPDATE && std::string_view(table) == "case_details" && ++g_restoring == kKillAtCase) die();
}

TEST(WipeTakeBackKillChild, Choose) {
    const char* key = std::getenv(kKeyVariable);
    const char* at_text = std::getenv(kKillAtVariable);
    if (key == nullptr || at_text == nullptr) GTEST_SKIP() << "runs only as the choosing process of the kill test";
    const auto at = static_cast<KillAt>(std::atoi(at_text));
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.open_mirror = [open = env.open_mirror, at]() {
        if (at == KillAt::ChoiceRecorded) die();
        auto c = open();
        if (c && at == KillAt::MidIds) sqlite3_update_hook(c->handle(), on_restore, nullptr);
        return c;
    };
    cases::set_cloud_env(std::move(env));
    settings::load_settings();
    cases::media::install_media_side();
    if (at == KillAt::IdsBack) {
        sync::MediaSide side = *sync::media_side();
        side.unmark_cases_local_only = [](std::span<const std::pair<std::string, std::string>>) {
            die();
            return 0u;
        };
        sync::set_media_side(std::move(side));
    }
    (void)sync::apply_storage_choice_to_wipe(sync::wipe_marks_written());
    _exit(4);  // finished before the kill: the test would prove nothing
}

struct KillPoint {
    const char* name;
    KillAt at;
};

void PrintTo(const KillPoint& p, std::ostream* os) { *os << p.name; }

class WipeTakeBackKill : public WipeTakeBack, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(WipeTakeBackKill, EndsInTheUsersChoice) {
    cut_off_wipe();
    choice_at_ = cloud_.request_count();
    {
        test_support::TestChild child("WipeTakeBackKillChild.Choose",
                                      {{kKeyVariable, test_support::key_hex(key_)},
                                       {kKillAtVariable, std::to_string(static_cast<int>(GetParam().at))}});
        const auto ended = child.wait(test_support::kRunLimit);
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    }
    const auto mark = sync::read_wipe_mark();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->declined) << "the choice was not recorded first";
    const std::set<std::string> queued = tombstoned();
    std::vector<std::string> stranded;
    for (const cases::CaseDetail& d : mirror_cases()) {
        if (d.external_id.empty() && !queued.contains(server_id(std::stoi(d.client_uuid.substr(1))))) {
            stranded.push_back(d.client_uuid);
        }
    }
    EXPECT_TRUE(stranded.empty()) << "neither a server id nor a tombstone: " << fmt::format("{}", fmt::join(stranded, " "));

    // The next start: its delete drain may come before the question about the mark.
    settings::load_settings();
    sync::drain_delete_outbox();
    for (int i = 0; i < kCases; ++i) EXPECT_TRUE(cloud_.has_case_detail(server_id(i))) << "sent while declined";
    EXPECT_FALSE(sync::wipe_to_resume({})) << "the start runs the declined wipe";
    expect_kept();
}

INSTANTIATE_TEST_SUITE_P(Steps, WipeTakeBackKill,
                         ::testing::Values(KillPoint{"ChoiceRecorded", KillAt::ChoiceRecorded},
                                           KillPoint{"MidIds", KillAt::MidIds},
                                           KillPoint{"IdsBack", KillAt::IdsBack}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A wipe killed amid a batch of cases: it had marked the cached media of the whole batch
// local-only and forgotten the batch in the delivered-cases map, and queued the deletions of only
// the first cases of it. The user's choice, made in another window, puts back the whole batch:
// the cases it never reached are synced again with their pictures, not only the cases whose
// deletions it takes back. The wiping window is this test program run with the child test
// selected; it dies as it clears the server id of the batch's middle case.
constexpr const char* kWipeKeyVariable = "QRV_TAKE_BACK_WIPE_KEY";

std::atomic<long> g_clearing{0};

void on_clear(void*, int op, const char*, const char* table, sqlite3_int64) {
    if (op == SQLITE_UPDATE && std::string_view(table) == "case_details" && ++g_clearing == kKillAtCase) die();
}

TEST(WipeTakeBackWipeChild, Wipe) {
    const char* key = std::getenv(kWipeKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the wiping process of the take-back test";
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.open_mirror = [open = env.open_mirror]() {
        auto c = open();
        if (c) sqlite3_update_hook(c->handle(), on_clear, nullptr);
        return c;
    };
    cases::set_cloud_env(std::move(env));
    settings::load_settings();
    cases::media::install_media_side();
    (void)sync::wipe_remote();
    _exit(4);  // finished before the kill: the test would prove nothing
}

TEST_F(WipeTakeBack, AWipeKilledAmidABatchIsTakenBackWhole) {
    ASSERT_TRUE(sync::mark_wipe_started());
    {
        test_support::TestChild child("WipeTakeBackWipeChild.Wipe", {{kWipeKeyVariable, test_support::key_hex(key_)}});
        const auto ended = child.wait(test_support::kRunLimit);
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    }
    // The cache as the wiping window left it on disk, not as this process last read it.
    mc::reset_index_for_tests();
    ASSERT_TRUE(mc::is_local_only(picture(kCases - 1))) << "the batch's media were not marked";
    ASSERT_EQ(tombstoned().size(), static_cast<size_t>(kKillAtCase)) << "killed at another point than the one chosen";
    choose();
    expect_kept();
}

}  // namespace
