// A backup restored in a window that loaded cloud storage, while the user chose local-only storage
// in another window: the restored cases stay on this computer. Cases the import left marked for a
// later push, as the cloud could not tell about their problem's restored resolution, are not sent
// by the run of the drains that finds the cloud back; and an import that reads the mode after the
// other window's choice sends nothing either. The other window is this test program run again
// with a child test selected (other_window_storage.hpp).

#include "app/browser/problem_world.hpp"
#include "app/cases/other_window_storage.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restore_queue.hpp"
#include "settings/settings_file.hpp"

namespace app {
namespace {

using namespace problem_world;
using Reply = test_support::FakeCloud::Reply;

class RestoredAfterASwitchElsewhere : public ProblemWorld {
protected:
    // The runs of the drains are the test's own: a retry armed by a failure runs nothing, so
    // that none decides behind the test's back before the other window's choice.
    void SetUp() override {
        ProblemWorld::SetUp();
        sync::set_retry_run([] {});
    }
    void TearDown() override {
        sync::disarm_retry();
        sync::set_retry_run({});
        sync::set_retry_timings({});
        ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
        ProblemWorld::TearDown();
    }

    // This window loaded cloud storage; a diagnostic saved here, renamed and resolved, is in the
    // cloud; a backup of it is made, and another computer reopens the cloud's problem with notes.
    void backed_up_from_the_cloud() {
        start_this_window_with(settings::CaseStorageMode::CloudSync);
        save_case();
        rename_and_resolve();
        sync::kick_all_drains();
        wait_until([&] { return cloud_problem_is("squeal", "resolved"); });
        wait_until([] { return sync::publish_pending_changes() == 0; });
        export_backup();
        const auto p = cloud_.problem(kProblemUuid);
        ASSERT_TRUE(p);
        ASSERT_TRUE(sync::post_problem_status(p->at("externalId").get<std::string>(), "open", "noise came back"));
    }
    // What the cloud was sent since request `from` (asked, not told: GETs are left out).
    [[nodiscard]] std::string sent_since(size_t from) const {
        std::string sent;
        const auto requests = cloud_.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i].method != "GET") sent += " " + requests[i].method + " " + requests[i].target;
        }
        return sent;
    }
    // The case is here, local-only: known to no map, with nothing of it waiting to go.
    void expect_kept_here() {
        EXPECT_TRUE(sync::cases_marked_to_queue().empty());
        EXPECT_FALSE(sync::has_queued_case(kCase));
        EXPECT_EQ(sync::scan_outboxes(), 0u);
        EXPECT_EQ(column("SELECT external_id FROM case_details WHERE case_client_uuid = ?1", kCase), std::nullopt);
        EXPECT_EQ(problem_here(), kEdited) << "the restored problem";
    }
};

// The import ran while the cloud could not answer about the problem: its case stays marked for a
// later push. The other window then chooses local-only storage; the run of the drains that finds
// the cloud back sends nothing of the case, and it stays here as a local case.
TEST_F(RestoredAfterASwitchElsewhere, CasesMarkedForALaterPushStayHere) {
    ASSERT_NO_FATAL_FAILURE(backed_up_from_the_cloud());
    cloud_.set_outage(Reply{.status = 503});
    import_backup(bk::ImportMode::Replace);
    ASSERT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));

    wait_until([] { return sync::drain_passes_running() == 0; });
    const size_t back_at = cloud_.request_count();
    cloud_.set_outage(std::nullopt);
    sync::kick_all_drains();
    wait_until([] { return sync::drain_passes_running() == 0; });
    EXPECT_EQ(sent_since(back_at), "") << "the restored case went to the cloud";
    expect_kept_here();
}

// The other window chooses local-only storage after this one loaded its settings and before the
// import reads the mode: the import queues nothing for the cloud, and no run of the drains sends
// anything of the restored case.
TEST_F(RestoredAfterASwitchElsewhere, AnImportAfterTheChoiceSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(backed_up_from_the_cloud());
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
    const size_t chosen_at = cloud_.request_count();
    import_backup(bk::ImportMode::Replace);
    sync::kick_all_drains();
    wait_until([] { return sync::drain_passes_running() == 0; });
    EXPECT_EQ(sent_since(chosen_at), "") << "the restored case went to the cloud";
    expect_kept_here();
}

}  // namespace
}  // namespace app
