// Cases a backup import restored in cloud storage while a vehicle deletion waited for the cloud
// stay marked, as the push of local cases is deferred behind it. Once the deletion goes out,
// the same run queues and sends them, with their media, whichever run sent the deletion; a
// deletion the cloud keeps failing keeps holding them; and marks whose import has not yet moved
// its media into the cache wait for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases/backup/staged_media.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "test_support.hpp"

namespace {

namespace sync = cases::sync;
namespace mc = cases::media_cache;
using namespace std::chrono_literals;
using test_support::wait_until;

constexpr const char* kCase = "restored-1";
constexpr const char* kMedia = "restored-1-shot";
constexpr const char* kVehicle = "veh-1";

class RestoredCases : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        cases::media::install_media_side();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        sync::disarm_retry();
        sync::set_retry_timings({40ms, 160ms});
    }
    void TearDown() override {
        sync::set_retry_run({});
        sync::disarm_retry();
        sync::set_retry_timings({});
        (void)wait_until([] { return sync::drain_passes_running() == 0; });
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        CloudTest::TearDown();
        sync::set_media_side({});
    }

    // A restored case with one picture: capture "<id>-cap", media "<id>-shot".
    static cases::CaseDetail restored(const std::string& id) {
        cases::CaseDetail d;
        d.client_uuid = id;
        d.status = "saved";
        cases::CaseCaptureDetail cap;
        cap.client_uuid = id + "-cap";
        cap.kind = "screenshot";
        cap.media.push_back({id + "-shot", "screenshot", std::nullopt});
        d.captures.push_back(cap);
        return d;
    }
    // The picture of a restored case moved into the cache (local-only), as an import's moves do.
    static void cache_picture(const std::string& id) {
        ASSERT_TRUE(mc::insert({id + "-shot", id, id + "-cap", "screenshot", "image/png", std::nullopt},
                               cases_test::bytes_of("\x89PNG picture")));
    }
    // What an import commits for one restored case: the case without a server id, marked to be
    // queued in the same transaction, the flag on disk before the commit. `plan`: the import's
    // media moves are recorded with it, still to be carried out.
    static void commit_restored(const cases::CaseDetail& d, std::optional<int64_t>* plan = nullptr) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        ASSERT_TRUE(sync::prepare_restore_queue(*db));
        ASSERT_TRUE(sync::mark_restored_case(*db, d.client_uuid));
        if (plan != nullptr) {
            ASSERT_TRUE(cases::backup::prepare_plan_table(*db));
            cases::backup::MovePlan moves;
            moves.moves.push_back({"1", mc::meta_from_media({d.client_uuid + "-shot-2", d.client_uuid,
                                                             d.captures.front().client_uuid, "screenshot",
                                                             "image/png", std::nullopt},
                                                            std::nullopt, true)});
            int64_t row = 0;
            ASSERT_TRUE(cases::backup::record_plan(*db, moves, row));
            *plan = row;
        }
        ASSERT_TRUE(sync::raise_restore_flag());
        ASSERT_TRUE(db->exec("COMMIT"));
    }
    // One restored case with its picture in the cache.
    void restore_case(std::optional<int64_t>* plan = nullptr) {
        cache_picture(kCase);
        commit_restored(restored(kCase), plan);
    }

    // The case restored while the deletion of a vehicle waits and the cloud is down: queueing
    // it, as the import does after its report, is deferred and leaves it marked.
    void restore_behind_a_waiting_vehicle_deletion() {
        ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{kVehicle}}));
        cloud_.set_outage(test_support::FakeCloud::Reply{.status = 503});
        restore_case();
        EXPECT_EQ(sync::queue_marked_cases(), 0u);
        EXPECT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
        EXPECT_FALSE(sync::has_queued_case(kCase));
        EXPECT_EQ(cloud_.case_count(), 0u);
    }

    size_t vehicle_deletes() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "DELETE" && r.target == "/cases/vehicles/veh-1";
        return n;
    }
    bool media_sent(const std::string& id = kMedia) const {
        const auto media = cloud_.media();
        const auto it = media.find(id);
        return it != media.end() && it->second.confirmed;
    }
    // The deletion went out and the restored case is in the cloud with its media, nothing of it
    // left marked.
    void expect_all_sent() {
        EXPECT_TRUE(wait_until([&] { return cloud_.case_count() == 1 && media_sent(); }))
            << "the restored case waits for a restart";
        EXPECT_GE(vehicle_deletes(), 1u);
        EXPECT_EQ(sync::pending_vehicle_delete_count(), 0u);
        EXPECT_TRUE(cloud_.cases().contains(kCase));
        EXPECT_TRUE(wait_until([] { return !sync::restore_flag_raised(); }));
        EXPECT_TRUE(sync::cases_marked_to_queue().empty());
    }
};

// The cloud comes back: the retry run sends the deletion, and the same run the restored case.
TEST_F(RestoredCases, GoOutInTheRunThatSendsTheDeletionThatHeldThem) {
    restore_behind_a_waiting_vehicle_deletion();
    cloud_.set_outage(std::nullopt);
    expect_all_sent();
}

// The deletion goes out on the delete drain's own thread (the user deleted something else once
// the cloud was back); no other run follows.
TEST_F(RestoredCases, GoOutAfterTheDeleteDrainThreadSendsTheDeletion) {
    sync::set_retry_run([] {});
    restore_behind_a_waiting_vehicle_deletion();
    cloud_.set_outage(std::nullopt);
    sync::run_delete_drain_thread("cases-delete-drain");
    expect_all_sent();
}

// A deletion the cloud keeps failing stays for the next run, and holds the restored cases.
TEST_F(RestoredCases, StayMarkedWhileTheCloudKeepsFailingTheDeletion) {
    restore_behind_a_waiting_vehicle_deletion();
    cloud_.script("DELETE", "/cases/vehicles/veh-1", {.status = 500}, 1000);
    cloud_.set_outage(std::nullopt);
    ASSERT_TRUE(wait_until([&] { return vehicle_deletes() >= 4; }));  // the retry runs go on
    sync::disarm_retry();
    (void)wait_until([] { return sync::drain_passes_running() == 0; });
    EXPECT_EQ(sync::pending_vehicle_delete_count(), 1u);
    EXPECT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
    EXPECT_FALSE(sync::has_queued_case(kCase));
    EXPECT_EQ(cloud_.case_count(), 0u);
}

// An import commits its marks with its media moves and removes the moves once they are done:
// until then a run of the drains leaves its cases marked for the import to queue, as queued
// now they would go without their media.
TEST_F(RestoredCases, WaitForTheirImportsMediaMoves) {
    std::optional<int64_t> plan;
    restore_case(&plan);
    ASSERT_TRUE(plan);
    sync::kick_all_drains();
    EXPECT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
    EXPECT_FALSE(sync::has_queued_case(kCase));
    EXPECT_EQ(cloud_.case_count(), 0u);

    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    cases::backup::forget_plan(*db, *plan);
    sync::kick_all_drains();
    EXPECT_EQ(cloud_.case_count(), 1u);
    EXPECT_TRUE(media_sent());
    EXPECT_TRUE(sync::cases_marked_to_queue().empty());
}

// A run that queues the marked cases while another import commits its own cases, marks and
// media moves leaves that import's cases to it: queued now they would reach the cloud without
// their media, and the import, finding them on the server, would drop their marks and leave
// their pictures in the cache for good.
TEST_F(RestoredCases, MarkedDuringARunWaitForTheirOwnImport) {
    sync::set_retry_run([] {});
    const std::string later = "restored-2";
    restore_case();
    // The run's push first sends the waiting deletions; the cloud holds the request while the
    // second import commits, after the run has found no media moves pending.
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"gone-1", "srv-gone-1"}}));
    std::optional<int64_t> plan;
    cloud_.script("DELETE", "/cases/srv-gone-1", {.status = 204, .hold = [&] { commit_restored(restored(later), &plan); }});
    EXPECT_EQ(sync::queue_restored_cases_if_unblocked(), 1u);
    ASSERT_TRUE(plan);
    sync::kick_all_drains();
    EXPECT_TRUE(cloud_.cases().contains(kCase));
    EXPECT_TRUE(media_sent());
    EXPECT_FALSE(cloud_.cases().contains(later)) << "queued before its import moved its media";

    // The second import moves its media into the cache and queues its cases.
    cache_picture(later);
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    cases::backup::forget_plan(*db, *plan);
    EXPECT_EQ(sync::queue_marked_cases(), 1u);
    sync::kick_all_drains();
    EXPECT_TRUE(cloud_.cases().contains(later));
    EXPECT_TRUE(media_sent(later + "-shot")) << "the picture stays in the cache, never sent";
    EXPECT_TRUE(sync::cases_marked_to_queue().empty());
}

}  // namespace
