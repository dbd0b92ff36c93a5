// Where the status in a problem's row came from. A status the user sets is the user's whatever
// the row held, on a mirror of the previous release (which has no records) too; the cloud's status
// replaces only one a backup brought; and a detail of the cloud that folds the row into the
// server's leaves no record behind.

#include <optional>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "mirror_fixture.hpp"

namespace {

namespace m = cases::mirror;
using m::StatusOrigin;

constexpr const char* kProblemUuid = "p1";
constexpr const char* kProblem = "local-p-p1";

class StatusOrigins : public cases_test::MirrorTest {
protected:
    // A case kept here, filed under the new problem p1, resolved.
    void file_case() {
        cases::CaseDetail d;
        d.client_uuid = "c1";
        d.status = "saved";
        d.plate = "ABC1D23";
        d.problem_client_uuid = kProblemUuid;
        d.problem_label = "noise";
        ASSERT_TRUE(m::upsert_case_detail(db(), d));
        ASSERT_TRUE(m::upsert_case_rows_at(db(), d, "2024-05-06T07:08:09Z"));
        exec("UPDATE problems SET status = 'resolved'");
    }
    StatusOrigin origin() { return m::StatusOriginLookup(db()).of(kProblemUuid); }
    // How many problems the push is to ask the cloud about; SIZE_MAX when they cannot be read.
    size_t restored() {
        auto listed = m::restored_problems_on(db());
        return listed ? listed->size() : SIZE_MAX;
    }
    std::vector<std::string> row() {
        auto r = rows("SELECT status, resolution_notes FROM problems WHERE client_uuid = 'p1'");
        return r.empty() ? std::vector<std::string>() : r[0];
    }
};

TEST_F(StatusOrigins, AStatusSetHereIsTheUsersWhateverTheRowHeld) {
    const struct {
        const char* what;
        std::optional<StatusOrigin> before;  // none: a mirror of the previous release
    } cases[] = {
        {"a previous release's mirror", std::nullopt},
        {"a backup's status", StatusOrigin::Backup},
        {"the cloud's status", StatusOrigin::Cloud},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM problems; DELETE FROM diagnostics; DELETE FROM vehicles; DELETE FROM case_details;"
             " DROP TABLE IF EXISTS problem_status_origin");
        file_case();
        if (c.before) {
            ASSERT_TRUE(m::record_status_origin_on(db(), kProblemUuid, *c.before));
        }
        EXPECT_EQ(origin(), c.before.value_or(StatusOrigin::User));
        EXPECT_EQ(restored(), c.before == StatusOrigin::Backup ? 1u : 0u);

        ASSERT_TRUE(m::set_problem_status_on(db(), kProblem, "open", "came back"));
        EXPECT_EQ(row(), (std::vector<std::string>{"open", "came back"}));
        EXPECT_EQ(origin(), StatusOrigin::User);
        EXPECT_EQ(restored(), 0u);
        // The cloud's answer no longer goes over it.
        EXPECT_EQ(m::take_cloud_status_on(db(), kProblemUuid, "resolved", std::nullopt), false);
        EXPECT_EQ(row(), (std::vector<std::string>{"open", "came back"}));
    }
}

TEST_F(StatusOrigins, TheCloudsStatusTakesTheBackupsPlaceUntilTheRowIsFolded) {
    file_case();
    ASSERT_TRUE(m::record_status_origin_on(db(), kProblemUuid, StatusOrigin::Backup));
    EXPECT_EQ(m::take_cloud_status_on(db(), kProblemUuid, "open", "came back"), true);
    EXPECT_EQ(row(), (std::vector<std::string>{"open", "came back"}));
    EXPECT_EQ(origin(), StatusOrigin::Cloud);
    EXPECT_EQ(m::take_cloud_status_on(db(), kProblemUuid, "resolved", std::nullopt), false);

    cases::VehicleDetail v;
    v.external_id = "veh-a";
    v.plate = "ABC1D23";
    cases::ProblemView p;
    p.external_id = "p-a";
    p.client_uuid = kProblemUuid;
    p.status = "open";
    v.problems.push_back(p);
    ASSERT_TRUE(m::store_vehicle_detail_on(db(), v));
    EXPECT_EQ(one("SELECT external_id FROM problems WHERE client_uuid = 'p1'"), "p-a");
    EXPECT_EQ(origin(), StatusOrigin::User);
}

}  // namespace
