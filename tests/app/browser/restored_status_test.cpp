// A backup holds a problem with the status it had when the backup was made. Restored on a
// computer whose mirror has no row of the problem, that status goes to the cloud only for a
// problem the cloud does not hold: where the cloud holds the problem, the status and notes it has
// now stand, in the cloud and here, and a Resolve the user makes here after the restore still
// goes out. The restored diagnostic, which the cloud holds too, is not sent again: this computer
// takes the cloud's copy.

#include <algorithm>
#include <ostream>
#include <thread>

#include "app/browser/problem_world.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "settings/settings_file.hpp"
#include "support/held_reply.hpp"
#include "support/named_threads.hpp"

namespace app {
namespace {

using namespace problem_world;
using Reply = test_support::FakeCloud::Reply;
using Status = std::pair<std::string, std::string>;  // status, resolution notes

constexpr const char* kCameBack = "noise came back";

class RestoredStatus : public ProblemWorld {
protected:
    void SetUp() override {
        ProblemWorld::SetUp();
        cloud_.answer_case_fetches();
    }
    void TearDown() override {
        ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
        ProblemWorld::TearDown();
    }

    // Saved here, renamed and resolved, and sent: the cloud holds the problem resolved, with notes.
    void resolved_in_the_cloud() {
        save_case();
        rename_and_resolve();
        sync::kick_all_drains();
        wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
        wait_until([] { return sync::publish_pending_changes() == 0; });
    }
    // Another computer gives the cloud's problem this status and notes.
    void set_in_the_cloud(const std::string& status, const std::string& notes) {
        const auto p = cloud_.problem(kProblemUuid);
        ASSERT_TRUE(p);
        ASSERT_TRUE(sync::post_problem_status(p->at("externalId").get<std::string>(), status, notes));
    }
    Status in_the_cloud() const {
        const auto p = cloud_.problem(kProblemUuid);
        if (!p) return {};
        return {p->value("status", ""), p->value("resolutionNotes", "")};
    }
    Status here() {
        return {column("SELECT status FROM problems WHERE client_uuid = ?1", kProblemUuid).value_or(""),
                column("SELECT resolution_notes FROM problems WHERE client_uuid = ?1", kProblemUuid).value_or("")};
    }
    // Until the case was posted this often and no case worker waits or runs any more.
    void sent(int posts) {
        wait_until([&] {
            const auto cases = cloud_.cases();
            return cases.contains(kCase) && cases.at(kCase).posts >= posts;
        });
        settled();
    }
    // Until no restored case waits to be queued and no case worker waits or runs any more.
    void settled() {
        wait_until([] { return sync::cases_marked_to_queue().empty(); });
        wait_until([] { return sync::publish_pending_changes() == 0; });
        EXPECT_TRUE(test_support::threads_ended("cases-"));
    }
    int posts() const {
        const auto cases = cloud_.cases();
        return cases.contains(kCase) ? cases.at(kCase).posts : 0;
    }
};

// The cloud's problem was reopened with notes after the backup was made. A Replace import here,
// or a Merge import into a store that lost the problem's rows, sends nothing of the restored
// diagnostic, which the cloud holds, and leaves the cloud's label, status and notes standing,
// which the problem's row here takes.
struct ImportWay {
    const char* name;
    bk::ImportMode mode;
    friend void PrintTo(const ImportWay& w, std::ostream* os) { *os << w.name; }
};

class RestoredOverALaterStatus : public RestoredStatus, public ::testing::WithParamInterface<ImportWay> {};

TEST_P(RestoredOverALaterStatus, TheCloudsStatusAndNotesStand) {
    resolved_in_the_cloud();
    export_backup();
    set_in_the_cloud("open", kCameBack);
    const bk::ImportMode way = GetParam().mode;
    if (way == bk::ImportMode::Merge) {
        exec("DELETE FROM diagnostics; DELETE FROM problems; DELETE FROM vehicles; DELETE FROM case_details");
    }

    import_backup(way);
    settled();
    EXPECT_EQ(posts(), 1) << "the restored diagnostic was sent over the cloud's copy";
    EXPECT_EQ(in_the_cloud(), Status("open", kCameBack));
    EXPECT_EQ(cloud_.problem(kProblemUuid)->value("label", ""), "squeal");
    EXPECT_EQ(here(), Status("open", kCameBack));
}

INSTANTIATE_TEST_SUITE_P(Imports, RestoredOverALaterStatus,
                         ::testing::Values(ImportWay{"Replace", bk::ImportMode::Replace},
                                           ImportWay{"MergeIntoAResetStore", bk::ImportMode::Merge}),
                         [](const auto& info) { return info.param.name; });

// The user resolves the restored problem here while the cloud's answer about it is on its way:
// that Resolve is the user's and stands, here and in the cloud, over the status the cloud had
// when it answered.
TEST_F(RestoredStatus, AResolveMadeWhileTheCloudAnswersStands) {
    resolved_in_the_cloud();
    export_backup();
    set_in_the_cloud("open", kCameBack);
    const auto vehicles = sync::fetch_vehicle_list(kPlate, 0);
    ASSERT_TRUE(vehicles && vehicles->vehicles.size() == 1);

    test_support::HeldReply answered(Reply{.apply = true});
    cloud_.script("GET", "/cases/vehicles/" + vehicles->vehicles[0].external_id, answered.reply());
    std::thread importing([&] { import_backup(bk::ImportMode::Replace); });
    wait_until([&] { return answered.held(); });
    ASSERT_TRUE(app.change_problem_status(kProblem, "resolved", "fixed here"));
    edits_settled();
    answered.release();
    importing.join();
    settled();
    wait_until([&] { return in_the_cloud() == Status("resolved", "fixed here"); });
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(in_the_cloud(), Status("resolved", "fixed here"));
    EXPECT_EQ(here(), Status("resolved", "fixed here"));
}

// The cloud cannot tell whether it holds the problem when the restored case would go: the case
// stays here, marked for a later push, instead of going with a status older than the cloud's;
// the retry that the failure armed asks again once the cloud answers, nothing run by hand, and
// finds the case in the cloud: nothing is sent, and the cloud's status stands here too.
struct CloudFailure {
    const char* name;
    Reply reply;
    friend void PrintTo(const CloudFailure& f, std::ostream* os) { *os << f.name; }
};

class RestoredWhileTheCloudCannotTell : public RestoredStatus, public ::testing::WithParamInterface<CloudFailure> {};

TEST_P(RestoredWhileTheCloudCannotTell, TheCaseWaitsForTheCloudsAnswer) {
    sync::set_retry_timings({.first = std::chrono::milliseconds(100), .max = std::chrono::milliseconds(400)});
    resolved_in_the_cloud();
    export_backup();
    set_in_the_cloud("open", kCameBack);

    cloud_.set_outage(GetParam().reply);
    import_backup(bk::ImportMode::Replace);
    EXPECT_FALSE(sync::has_queued_case(kCase));
    EXPECT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
    EXPECT_GT(sync::publish_pending_changes(), 0u);
    EXPECT_EQ(cloud_.cases().at(kCase).posts, 1);

    cloud_.set_outage(std::nullopt);
    settled();
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(in_the_cloud(), Status("open", kCameBack));
    EXPECT_EQ(here(), Status("open", kCameBack));
}

INSTANTIATE_TEST_SUITE_P(Failures, RestoredWhileTheCloudCannotTell,
                         ::testing::Values(CloudFailure{"ServerFault", Reply{.status = 503}},
                                           CloudFailure{"NoAnswer", Reply{.drop = true}}),
                         [](const auto& info) { return info.param.name; });

// The backup was made where the problem never reached the cloud: the restored resolution goes
// with the case that files the problem there, unless someone gave the cloud's problem notes
// between the look-up and the resolution's going out, whose status then stands.
class RestoredToANewProblem : public RestoredStatus, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoredToANewProblem, GetsTheRestoredResolutionUnlessGivenNotesMeanwhile) {
    const bool notes_meanwhile = GetParam();
    mode(settings::CaseStorageMode::LocalOnly);
    save_case();
    rename_and_resolve();
    export_backup();
    mode(settings::CaseStorageMode::CloudSync);

    test_support::HeldReply filed(Reply{.apply = true});
    if (notes_meanwhile) cloud_.script("POST", "/cases", filed.reply());
    std::thread importing([&] { import_backup(bk::ImportMode::Replace); });
    if (notes_meanwhile) {
        wait_until([&] { return filed.held(); });
        set_in_the_cloud("open", "seen at the other shop");
        filed.release();
    }
    importing.join();
    sent(1);
    EXPECT_EQ(cloud_.problem(kProblemUuid)->value("label", ""), "squeal");
    EXPECT_EQ(in_the_cloud(), notes_meanwhile ? Status("open", "seen at the other shop") : Status("resolved", ""));
}

INSTANTIATE_TEST_SUITE_P(Ways, RestoredToANewProblem, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NotesGivenMeanwhile" : "Untouched"; });

// Local-only storage: the cloud holds the problem and its diagnostic, the problem reopened with
// notes on another computer; a Replace import here brings it back resolved. "Upload everything"
// sends nothing of the diagnostic, which the cloud holds, and leaves the cloud's status and notes
// standing, unless the user resolved the problem here after the restore: that Resolve is the
// user's, and goes out.
class UploadAfterARestore : public RestoredStatus, public ::testing::WithParamInterface<bool> {};

TEST_P(UploadAfterARestore, SendsOnlyTheUsersOwnResolve) {
    const bool resolved_here = GetParam();
    const json summary = {{"externalId", "veh-a"}, {"plate", kPlate}};
    json detail = summary;
    detail["problems"] = json::array({{{"externalId", "p-a"},
                                       {"clientUuid", kProblemUuid},
                                       {"label", "noise"},
                                       {"status", "open"},
                                       {"resolutionNotes", kCameBack},
                                       {"diagnostics", {{{"externalId", "srv-1"}, {"clientUuid", kCase}}}}}});
    cloud_.put_vehicle(summary, detail);
    cases::CaseDetail copy = ProblemWorld::detail(kCase, "srv-1", kPlate);
    copy.captures.front().media.clear();
    cloud_.put_case_detail("srv-1", copy.to_json());
    mode(settings::CaseStorageMode::LocalOnly);
    save_case();
    rename_and_resolve();
    export_then_replace();
    if (resolved_here) {
        ASSERT_TRUE(app.change_problem_status(kProblem, "open", ""));
        ASSERT_TRUE(app.change_problem_status(kProblem, "resolved", "fixed here"));
        edits_settled();
    }

    app.start_promote_job();
    frames_until([&] { return !app.storage.promote_job; });
    settled();
    EXPECT_EQ(posts(), 0) << "the restored diagnostic was sent over the cloud's copy";
    const Status expected = resolved_here ? Status("resolved", "fixed here") : Status("open", kCameBack);
    EXPECT_EQ(in_the_cloud(), expected);
    EXPECT_EQ(here(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, UploadAfterARestore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ResolvedHereSince" : "Untouched"; });

}  // namespace
}  // namespace app
