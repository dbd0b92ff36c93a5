// Edits of problems the server has not named yet, through the application, as they wait for the
// cloud: they count as waiting only while a case of the problem can still reach the cloud, so the
// count comes back to nothing (and a Replace import is accepted) however the problem's cases
// went; what was edited where no case could reach the cloud goes out with the upload of the
// problem's diagnostics; and a switch to local-only storage that keeps the cloud copies still
// counts, and sends, a queued case and the edit that waits for it.

#include <httplib.h>

#include <atomic>
#include <filesystem>

#include "app/case_world.hpp"
#include "app/cases/storage_switch.hpp"
#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "settings/settings_file.hpp"
#include "support/named_threads.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
namespace bk = cases::backup;
using nlohmann::json;

class WaitingProblemEdits : public CaseWorld {
protected:
    // A diagnostic saved here into a new problem ("prob-<uuid>", labelled "noise"), and, unless
    // storage is local-only, queued for the cloud as a save queues it.
    void save_case(const std::string& uuid, const std::string& plate) {
        cases::CaseDetail d = detail(uuid, "", plate);
        d.captures.front().media.clear();  // no media side here
        file_case(d);
        if (current_mode() == settings::CaseStorageMode::LocalOnly) return;
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        p.plate = plate;
        p.problem = cases::ProblemPayload{*d.problem_client_uuid, "noise", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // Until the browser's edits have run and every case worker they started has ended.
    void edits_settled() {
        frames_until([&] { return app.case_state.browser_edits.idle(); });
        ASSERT_TRUE(test_support::threads_ended("cases-"));
    }
    // The cloud's vehicle with this plate.
    static std::string cloud_vehicle(const std::string& plate) {
        auto listed = sync::fetch_vehicle_list(plate, 0);
        return listed && !listed->vehicles.empty() ? listed->vehicles.front().external_id : std::string();
    }
    // Whether a Replace import of what is here, exported a moment before, is accepted.
    bool replace_import_accepted() {
        const std::filesystem::path package = config_dir() / "replace.zip";
        std::atomic<bool> cancel{false};
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        const auto exported = bk::export_to_file(package, cancel, tx, bk::system_export_sources());
        EXPECT_TRUE(exported) << exported.error().text;
        const auto replaced = bk::import_backup(package, bk::ImportMode::Replace, cancel, tx);
        EXPECT_TRUE(replaced || replaced.error().kind != bk::BackupError::Kind::ReplacePendingSync)
            << "refused while changes wait";
        return replaced.has_value();
    }
};

// How the one case of a renamed problem went.
enum class Way : uint8_t { DeletedWhileAway, LocalOnlyThenNewOnes, VehicleGone, ProblemGone };

class NothingWaits : public WaitingProblemEdits, public ::testing::WithParamInterface<std::pair<const char*, Way>> {};

// However the problem's one case went, its rename ends with nothing counted or queued, the
// label kept here, and a Replace import accepted.
TEST_P(NothingWaits, OnceNoCaseOfTheProblemCanReachTheCloud) {
    const Way way = GetParam().second;
    cloud_.derive_vehicles_from_cases();
    const std::string uuid = "c1", plate = "ABC1D23", problem = "local-p-prob-c1";
    mode(way == Way::LocalOnlyThenNewOnes ? settings::CaseStorageMode::LocalOnly : settings::CaseStorageMode::CloudSync);
    if (way == Way::DeletedWhileAway) cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    save_case(uuid, plate);
    if (way == Way::VehicleGone || way == Way::ProblemGone) {
        ASSERT_EQ(sync::drain_case_outbox(), 1u);
        const std::string vehicle = cloud_vehicle(plate);
        if (way == Way::VehicleGone) {
            ASSERT_TRUE(httplib::Client(cloud_.base_url()).Delete("/cases/vehicles/" + vehicle));
        } else {
            cloud_.put_vehicle({{"externalId", vehicle}, {"plate", plate}},
                               json{{"externalId", vehicle}, {"plate", plate}, {"problems", json::array()}});
        }
    }

    ASSERT_TRUE(app.change_problem_label(problem, "squeal"));
    edits_settled();
    if (way == Way::DeletedWhileAway) {
        EXPECT_EQ(sync::pending_problem_ops().size(), 1u) << "it waits for the queued case";
        app.delete_diagnostic("local-d-" + uuid);
        edits_settled();
        cloud_.set_outage(std::nullopt);
        sync::kick_all_drains();  // as the network's return runs them
    }
    if (way == Way::LocalOnlyThenNewOnes) {
        const auto saved = save_chosen_storage_mode(settings::CaseStorageMode::CloudSync).recv_for(test_support::kPatience);
        ASSERT_TRUE(saved.value && *saved.value) << "the choice was not applied";
    }
    ASSERT_TRUE(test_support::threads_ended("cases-"));

    wait_until([] { return sync::publish_pending_changes() == 0; });
    EXPECT_TRUE(sync::read_problem_outbox(*sync::problem_outbox_dir())->empty());
    EXPECT_EQ(column("SELECT label FROM problems WHERE external_id = ?1", problem), "squeal");
    EXPECT_TRUE(replace_import_accepted());
}

INSTANTIATE_TEST_SUITE_P(Ways, NothingWaits,
                         ::testing::Values(std::pair{"DiagnosticDeletedWhileTheCloudWasAway", Way::DeletedWhileAway},
                                           std::pair{"RenamedInLocalOnlyStorageThenCloudForNewOnesOnly",
                                                     Way::LocalOnlyThenNewOnes},
                                           std::pair{"VehicleDeletedInTheCloud", Way::VehicleGone},
                                           std::pair{"ProblemGoneFromItsVehicleInTheCloud", Way::ProblemGone}),
                         [](const auto& info) { return std::string(info.param.first); });

// Renamed and resolved in local-only storage, where nothing of the problem goes out: the upload
// of every diagnostic stored here brings the problem to the cloud with both, and leaves nothing
// waiting.
TEST_F(WaitingProblemEdits, EditsMadeInLocalOnlyStorageGoOutWithTheUploadOfTheirDiagnostics) {
    cloud_.derive_vehicles_from_cases();
    mode(settings::CaseStorageMode::LocalOnly);
    save_case("c1", "ABC1D23");
    ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));
    ASSERT_TRUE(app.change_problem_status("local-p-prob-c1", "resolved", "belt replaced"));
    edits_settled();
    EXPECT_TRUE(sync::pending_problem_ops().empty()) << "kept here only";

    app.start_promote_job();
    frames_until([&] { return !app.storage.promote_job; });
    wait_until([&] {
        const auto p = cloud_.problem("prob-c1");
        return p && p->value("label", "") == "squeal" && p->value("status", "") == "resolved" &&
               p->value("resolutionNotes", "") == "belt replaced";
    });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    EXPECT_EQ(sync::publish_pending_changes(), 0u);
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
}

// A case queued before a switch to local-only storage still goes out, and with it the edit of
// its problem, which waits for the cloud to name the problem: the count keeps both until they
// have gone, and then shows nothing.
TEST_F(WaitingProblemEdits, AQueuedCaseAndTheEditOfItsProblemStayCountedAndGoAfterASwitchToLocalOnlyStorage) {
    cloud_.derive_vehicles_from_cases();
    save_case("c1", "ABC1D23");
    ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));
    edits_settled();
    wait_until([] { return sync::outbox_scans_outstanding() == 0; });
    ASSERT_EQ(sync::sync_counts().pending_changes.load(), 2u) << "the case and its problem's edit";
    const auto saved = save_chosen_storage_mode(settings::CaseStorageMode::LocalOnly).recv_for(test_support::kPatience);
    ASSERT_TRUE(saved.value && *saved.value) << "the choice was not applied";
    wait_until([] { return sync::outbox_scans_outstanding() == 0; });
    EXPECT_EQ(sync::sync_counts().pending_changes.load(), 2u) << "what still goes is no longer counted";

    sync::kick_all_drains();  // as the network's return runs them
    wait_until([&] {
        const auto p = cloud_.problem("prob-c1");
        return p && p->value("label", "") == "squeal";
    });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    EXPECT_EQ(sync::publish_pending_changes(), 0u);
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
}

}  // namespace
}  // namespace app
