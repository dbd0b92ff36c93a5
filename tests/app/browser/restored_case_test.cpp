// A backup holds each case as it was when the backup was made. Restored in cloud storage, a case
// the cloud holds already is not sent over the cloud's copy, which may be newer (changed here and
// sent after the export, or on another computer): this computer takes the cloud's copy instead.
// A case the cloud lacks is sent. The cloud is asked a vehicle at a time, not a case at a time.

#include <ostream>

#include "app/browser/problem_world.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/restore_queue.hpp"
#include "settings/settings_file.hpp"

namespace app {
namespace {

using namespace problem_world;

class RestoredCase : public ProblemWorld {
protected:
    void TearDown() override {
        ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
        ProblemWorld::TearDown();
    }
    // The diagnostic saved again here with other notes, as the save job does, and sent.
    void notes_changed_and_sent(const std::string& conclusion) {
        cases::CaseDetail d = detail(kCase, "", kPlate);
        d.conclusion = conclusion;
        d.captures.front().media.clear();
        file_case(d);
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        p.plate = d.plate;
        p.conclusion = conclusion;
        p.problem = cases::ProblemPayload{kProblemUuid, "noise", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(p));
        const int posts = cloud_.cases().contains(kCase) ? cloud_.cases().at(kCase).posts : 0;
        sync::kick_all_drains();
        wait_until([&] { return cloud_.cases().contains(kCase) && cloud_.cases().at(kCase).posts == posts + 1; });
        wait_until([] { return sync::publish_pending_changes() == 0; });
    }
    std::optional<std::string> conclusion_here() {
        const auto json = column("SELECT detail_json FROM case_details WHERE case_client_uuid = ?1", kCase);
        if (!json) return std::nullopt;
        auto d = cases::CaseDetail::from_json(*json);
        return d ? d->conclusion : std::nullopt;
    }
    // Until the restored case was queued or taken and nothing waits any more.
    void restore_settled() {
        wait_until([] { return sync::cases_marked_to_queue().empty(); });
        wait_until([] { return sync::publish_pending_changes() == 0; });
        EXPECT_TRUE(test_support::threads_ended("cases-"));
    }
};

struct ImportWay {
    const char* name;
    bk::ImportMode mode;
    friend void PrintTo(const ImportWay& w, std::ostream* os) { *os << w.name; }
};

class OlderBackup : public RestoredCase, public ::testing::WithParamInterface<ImportWay> {};

// The notes were changed and sent after the export; a Replace here, or a Merge on a computer that
// lost the case (a new one), brings the older notes back: they do not go to the cloud, which keeps
// the changed ones, and this computer takes them.
TEST_P(OlderBackup, LeavesTheCloudsNewerCopyAndTakesIt) {
    cloud_.answer_case_fetches();
    notes_changed_and_sent("old");
    export_backup();
    notes_changed_and_sent("belt replaced");
    const int posts = cloud_.cases().at(kCase).posts;
    if (GetParam().mode == bk::ImportMode::Merge) {
        exec("DELETE FROM diagnostics; DELETE FROM problems; DELETE FROM vehicles; DELETE FROM case_details");
    }

    import_backup(GetParam().mode);
    restore_settled();
    EXPECT_EQ(cloud_.cases().at(kCase).posts, posts) << "the restored case was sent over the cloud's copy";
    EXPECT_EQ(cloud_.cases().at(kCase).state["conclusion"], "belt replaced");
    EXPECT_EQ(conclusion_here(), "belt replaced");
    EXPECT_TRUE(column("SELECT external_id FROM case_details WHERE case_client_uuid = ?1", kCase).has_value())
        << "not known here as the cloud's case";
}

INSTANTIATE_TEST_SUITE_P(Imports, OlderBackup,
                         ::testing::Values(ImportWay{"Replace", bk::ImportMode::Replace},
                                           ImportWay{"MergeOnANewComputer", bk::ImportMode::Merge}),
                         [](const auto& info) { return info.param.name; });

// Deleted in the cloud since the export: the restored case goes back to the cloud.
TEST_F(RestoredCase, ACaseTheCloudLacksIsSent) {
    cloud_.answer_case_fetches();
    notes_changed_and_sent("old");
    export_backup();
    cloud_.delete_case(cloud_.cases().at(kCase).external_id);
    ASSERT_FALSE(cloud_.cases().contains(kCase));

    import_backup(bk::ImportMode::Replace);
    restore_settled();
    ASSERT_TRUE(cloud_.cases().contains(kCase));
    EXPECT_EQ(cloud_.cases().at(kCase).state["conclusion"], "old");
}

// Many restored cases over few vehicles: each vehicle is asked once, whichever way its cases go.
TEST_F(RestoredCase, TheCloudIsAskedAVehicleAtATime) {
    cloud_.answer_case_fetches();
    constexpr int kVehicles = 3;
    constexpr int kPerVehicle = 4;
    std::vector<std::string> held;
    for (int v = 0; v < kVehicles; ++v) {
        const std::string plate = fmt::format("RST{}A00", v);
        for (int i = 0; i < kPerVehicle; ++i) {
            cases::CaseDetail d = detail(fmt::format("r-{}-{}", v, i), "", plate);
            d.problem_client_uuid = fmt::format("prob-r-{}", v);
            d.captures.front().media.clear();
            file_case(d);
            // Every other case is in the cloud already.
            if (i % 2 == 0) {
                (void)cloud_.post_case({{"clientUuid", d.client_uuid}, {"status", "saved"}, {"plate", plate},
                                        {"problem", {{"clientUuid", *d.problem_client_uuid}}}});
                held.push_back(d.client_uuid);
            }
        }
    }
    std::vector<std::string> all;
    for (int v = 0; v < kVehicles; ++v) {
        for (int i = 0; i < kPerVehicle; ++i) all.push_back(fmt::format("r-{}-{}", v, i));
    }
    sync::mark_cases_for_a_later_push(all);
    const size_t before = cloud_.request_count();
    sync::kick_all_drains();
    restore_settled();
    size_t searches = 0, lists = 0, details = 0, fetches = 0, posts = 0;
    const auto requests = cloud_.requests();
    for (size_t i = before; i < requests.size(); ++i) {
        const auto& r = requests[i];
        const bool vehicles = r.segments.size() >= 2 && r.segments[1] == "vehicles";
        if (r.method == "GET" && vehicles && r.segments.size() == 2) ++(r.query.find("placa=") != std::string::npos ? searches : lists);
        else if (r.method == "GET" && vehicles && r.segments.size() == 3) ++details;
        else if (r.method == "GET" && r.segments.size() == 2) ++fetches;
        else if (r.method == "POST" && r.target == "/cases") ++posts;
    }
    EXPECT_EQ(searches, static_cast<size_t>(kVehicles)) << "a plate searched more than once";
    EXPECT_LE(lists, 1u) << "every vehicle listed more than once";
    EXPECT_EQ(details, static_cast<size_t>(kVehicles)) << "a vehicle asked more than once";
    EXPECT_EQ(fetches, held.size()) << "the copies taken";
    EXPECT_EQ(posts, all.size() - held.size()) << "the cases the cloud lacked";
}

}  // namespace
}  // namespace app
