// A problem renamed and resolved, and a vehicle edited, in the case browser after a diagnostic of
// theirs was saved: the backup jobs, the upload of the cases kept here and the opening or editing
// of the diagnostic carry them as the user last left them, on this computer and to the cloud,
// never as the diagnostic was saved.

#include "app/browser/problem_world.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "settings/settings_file.hpp"

namespace app {
namespace {

using namespace problem_world;

class ProblemAsLastNamed : public ProblemWorld {};

// Cloud storage: the problem was renamed and resolved in the cloud too. A Replace import of a
// backup taken then keeps both here, and the restored diagnostic, which the cloud holds, is not
// sent again: the cloud keeps them, with the resolution's notes, instead of getting the label it
// was saved with back over the rename.
TEST_F(ProblemAsLastNamed, AReplaceImportKeepsTheLabelAndStatusHereAndInTheCloud) {
    cloud_.answer_case_fetches();
    save_case();
    rename_and_resolve();
    sync::kick_all_drains();
    wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
    wait_until([] { return sync::publish_pending_changes() == 0; });

    export_then_replace();
    EXPECT_EQ(problem_here(), kEdited);
    wait_until([] { return sync::cases_marked_to_queue().empty(); });
    wait_until([] { return sync::publish_pending_changes() == 0; });
    ASSERT_TRUE(test_support::threads_ended("cases-"));
    EXPECT_EQ(cloud_.cases().at(kCase).posts, 1) << "the restored diagnostic was sent over the cloud's copy";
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
