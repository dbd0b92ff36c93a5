// A problem renamed and resolved, and a vehicle edited, in the case browser after a diagnostic of
// theirs was saved: the backup jobs, the upload of the cases kept here and the opening or editing
// of the diagnostic carry them as the user last left them, on this computer and to the cloud,
// never as the diagnostic was saved.

#include <atomic>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/case_world.hpp"
#include "cases/backup/backup_job.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "settings/settings_file.hpp"
#include "support/named_threads.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
namespace bk = cases::backup;
using nlohmann::json;

constexpr const char* kCase = "c1";
constexpr const char* kProblemUuid = "prob-c1";
constexpr const char* kProblem = "local-p-prob-c1";
using Problem = std::pair<std::optional<std::string>, std::optional<std::string>>;  // label, status
const Problem kEdited{"squeal", "resolved"};

class ProblemAsLastNamed : public CaseWorld {
protected:
    void SetUp() override {
        CaseWorld::SetUp();
        cloud_.derive_vehicles_from_cases();
    }

    // A diagnostic saved here into a new problem labelled "noise" under the vehicle ABC1D23, and,
    // unless storage is local-only, queued for the cloud as a save queues it.
    void save_case() {
        cases::CaseDetail d = detail(kCase, "", "ABC1D23");
        d.vehicle_make = "VW";
        d.owner_name = "Rui";
        d.captures.front().media.clear();  // no media side here
        file_case(d);
        if (current_mode() == settings::CaseStorageMode::LocalOnly) return;
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        p.plate = d.plate;
        p.vehicle_make = d.vehicle_make;
        p.owner_name = d.owner_name;
        p.problem = cases::ProblemPayload{kProblemUuid, "noise", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // Renamed "squeal" and resolved through the case browser.
    void rename_and_resolve() {
        ASSERT_TRUE(app.change_problem_label(kProblem, "squeal"));
        ASSERT_TRUE(app.change_problem_status(kProblem, "resolved", "belt replaced"));
        edits_settled();
    }
    // Until the browser's edits have run and every case worker they started has ended.
    void edits_settled() {
        frames_until([&] { return app.case_state.browser_edits.idle(); });
        ASSERT_TRUE(test_support::threads_ended("cases-"));
    }
    // A job of the backup worker run as the settings window runs it; its outcome.
    static bk::BackupOutcome run_job(const bk::BackupJob& job) {
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        std::atomic<bool> cancel{false};
        bk::run_backup_job(tx, job, cancel);
        bk::BackupOutcome out = std::unexpected(bk::failed("no outcome"));
        for (auto m = rx.try_recv(); m.has_value(); m = rx.try_recv()) {
            if (const auto* s = std::get_if<bk::BackupSummary>(&*m.value)) out = *s;
            if (const auto* e = std::get_if<bk::BackupError>(&*m.value)) out = std::unexpected(*e);
        }
        return out;
    }
    // An export of everything here, then a Replace import of it.
    void export_then_replace() {
        const std::filesystem::path package = config_dir() / "backup.zip";
        const auto exported = run_job(bk::BackupJob::export_to(package));
        ASSERT_TRUE(exported) << exported.error().text;
        ASSERT_EQ(exported->cases, 1u);
        const auto replaced = run_job(bk::BackupJob::import_from(package, bk::ImportMode::Replace));
        ASSERT_TRUE(replaced) << static_cast<int>(replaced.error().kind) << " " << replaced.error().text;
        ASSERT_EQ(replaced->cases, 1u);
    }
    // The label and status of the problem's row here.
    Problem problem_here() {
        return {column("SELECT label FROM problems WHERE client_uuid = ?1", kProblemUuid),
                column("SELECT status FROM problems WHERE client_uuid = ?1", kProblemUuid)};
    }
    // Whether the cloud's problem has this label and status.
    bool cloud_problem_is(const std::string& label, const std::string& status) const {
        const auto p = cloud_.problem(kProblemUuid);
        return p && p->value("label", "") == label && p->value("status", "") == status;
    }
    // The body of the last upload of the case.
    json last_upload() const {
        const auto cases = cloud_.cases();
        const auto it = cases.find(kCase);
        return it == cases.end() ? json() : json::parse(it->second.body, nullptr, false);
    }
};

// Cloud storage: the problem was renamed and resolved in the cloud too. A Replace import of a
// backup taken then keeps both here, and the restored diagnostic, sent again, leaves them in the
// cloud, with the resolution's notes, instead of putting the label it was saved with back over
// the rename.
TEST_F(ProblemAsLastNamed, AReplaceImportKeepsTheLabelAndStatusHereAndInTheCloud) {
    save_case();
    rename_and_resolve();
    sync::kick_all_drains();
    wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
    wait_until([] { return sync::publish_pending_changes() == 0; });

    export_then_replace();
    EXPECT_EQ(problem_here(), kEdited);
    wait_until([&] { return cloud_.cases().at(kCase).posts >= 2; });
    wait_until([] { return sync::publish_pending_changes() == 0; });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    EXPECT_EQ(last_upload()["problem"]["label"], "squeal");
    EXPECT_TRUE(cloud_problem_is("squeal", "resolved")) << cloud_.problem(kProblemUuid).value_or(json()).dump();
    // The backup has no place for the resolution's notes: the cloud keeps its own.
    EXPECT_EQ(cloud_.problem(kProblemUuid)->value("resolutionNotes", ""), "belt replaced");
    EXPECT_EQ(problem_here(), kEdited);
}

// Cloud storage: the diagnostic, saved into the problem "noise", is known here and in the cloud as
// a refresh of the case browser leaves it, under the cloud's vehicle "veh-a" and problem "p-a";
// the problem is renamed and resolved. Then a switch to local-only storage deletes the cloud
// copies, run by the wipe job the switch starts once the download has kept every case here (the
// record of a case whose pictures are here stays the one saved here): the vehicle's rows go with
// its cloud copy, and the diagnostic is filed again as a case of this computer under a problem
// that stays as the user left it, renamed and resolved with its notes.
TEST_F(ProblemAsLastNamed, DeletingTheCloudCopiesKeepsTheProblemAsLastNamedHere) {
    cases::CaseDetail d = detail(kCase, "srv-1", "ABC1D23");
    d.captures.front().media.clear();
    ASSERT_EQ(d.problem_client_uuid, kProblemUuid);
    cases::VehicleDetail v;
    v.external_id = "veh-a";
    v.plate = "ABC1D23";
    cases::ProblemView problem;
    problem.external_id = "p-a";
    problem.client_uuid = kProblemUuid;
    problem.label = "noise";
    problem.status = "open";
    problem.diagnostics.push_back({.external_id = "srv-1", .client_uuid = kCase});
    v.problems.push_back(problem);
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_vehicle(app.case_store.mirror->connection,
                                                  {{.external_id = "veh-a", .plate = "ABC1D23"}}));
    }
    cases::mirror::store_vehicle_detail(app.case_store.mirror, v);
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
    }
    cloud_.put_case_detail("srv-1", d.to_json());
    const json summary = {{"externalId", "veh-a"}, {"plate", "ABC1D23"}};
    json cloud_detail = summary;
    cloud_detail["problems"] = json::array({{{"externalId", "p-a"},
                                             {"clientUuid", kProblemUuid},
                                             {"label", "noise"},
                                             {"status", "open"},
                                             {"diagnostics", {{{"externalId", "srv-1"}, {"clientUuid", kCase}}}}}});
    cloud_.put_vehicle(summary, cloud_detail);

    ASSERT_TRUE(app.change_problem_label("p-a", "squeal"));
    ASSERT_TRUE(app.change_problem_status("p-a", "resolved", "belt replaced"));
    edits_settled();
    wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
    wait_until([] { return sync::publish_pending_changes() == 0; });

    app.start_wipe_job(sync::WipeStart::Switch);
    frames_until([&] { return !app.storage.wipe_job; });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    ASSERT_EQ(current_mode(), settings::CaseStorageMode::LocalOnly);
    EXPECT_FALSE(cloud_.has_case_detail("srv-1"));
    EXPECT_EQ(column("SELECT external_id FROM problems WHERE client_uuid = ?1", kProblemUuid), kProblem);
    EXPECT_EQ(problem_here(), kEdited);
    EXPECT_EQ(column("SELECT resolution_notes FROM problems WHERE client_uuid = ?1", kProblemUuid), "belt replaced");
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
}

// A diagnostic waiting for the cloud is edited after its vehicle's plate was changed: the form
// and the open case show the vehicle as it is now, and the edited diagnostic goes with that plate
// instead of putting back the one it was saved with.
TEST_F(ProblemAsLastNamed, AnEditedDiagnosticKeepsItsVehicleAsEdited) {
    save_case();
    app.apply_edited_vehicle({"local-v-c1", "XYZ9K87", "Fiat", "Uno", "", "ABC1D23"});
    edits_settled();
    app.open_case(std::string("local-d-") + kCase);
    frames_until([&] { return app.case_state.current_case.has_value(); });
    EXPECT_EQ(app.case_state.current_case->plate, "XYZ9K87");
    EXPECT_EQ(app.case_state.current_case->make, "Fiat");

    ASSERT_TRUE(app.edit_request(std::string("local-d-") + kCase));
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    frames_until([&] { return form.open; });
    EXPECT_EQ(form.plate, "XYZ9K87");
    form.conclusion = "belt replaced";
    form.submit();
    frame();
    edits_settled();
    wait_until([] { return sync::publish_pending_changes() == 0; });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    const json sent = last_upload();
    EXPECT_EQ(sent["conclusion"], "belt replaced");
    EXPECT_EQ(sent["plate"], "XYZ9K87");
}

// Local-only storage: renamed and resolved, and the vehicle edited, where nothing goes out;
// "Upload everything" then sends the diagnostic with the vehicle and the problem as edited,
// directly or after a Replace import of a backup taken then.
class UploadEverything : public ProblemAsLastNamed, public ::testing::WithParamInterface<bool> {};

TEST_P(UploadEverything, SendsTheVehicleAndTheProblemAsEdited) {
    const bool through_backup = GetParam();
    mode(settings::CaseStorageMode::LocalOnly);
    save_case();
    rename_and_resolve();
    app.apply_edited_vehicle({"local-v-c1", "XYZ9K87", "Fiat", "Uno", "", "ABC1D23"});
    edits_settled();
    if (through_backup) {
        export_then_replace();
        EXPECT_EQ(problem_here(), kEdited);
    }

    app.start_promote_job();
    frames_until([&] { return !app.storage.promote_job; });
    wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
    wait_until([] { return sync::publish_pending_changes() == 0; });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    const json sent = last_upload();
    EXPECT_EQ(sent["problem"]["label"], "squeal");
    EXPECT_EQ(sent["plate"], "XYZ9K87");
    EXPECT_EQ(sent["vehicleMake"], "Fiat");
    EXPECT_EQ(sent["vehicleModel"], "Uno");
    EXPECT_FALSE(sent.contains("ownerName")) << "the owner was cleared";
    // The resolution's notes live in the problem's row only; a backup has no place for them.
    if (!through_backup) {
        EXPECT_EQ(cloud_.problem(kProblemUuid)->value("resolutionNotes", ""), "belt replaced");
    }
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
}

INSTANTIATE_TEST_SUITE_P(Ways, UploadEverything, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AfterAReplaceImport" : "Directly"; });

}  // namespace
}  // namespace app
