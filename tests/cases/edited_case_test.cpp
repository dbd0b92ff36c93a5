// A stored case read as the user last left it: the fields its vehicle's and problem's rows hold
// replace the record's, and a field the rows cannot tell keeps what the record says.

#include <map>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "mirror_fixture.hpp"

namespace {

namespace m = cases::mirror;
using cases::CaseDetail;

constexpr const char* kNow = "2024-05-06T07:08:09Z";

// Saved with plate ABC1D23 by Fiat for Rui into the problem "p1", labelled "Misfire"; the record
// says the problem was open.
CaseDetail saved_case(const std::string& uuid, const std::string& external = "") {
    CaseDetail d;
    d.client_uuid = uuid;
    d.external_id = external;
    d.status = "saved";
    d.plate = "ABC1D23";
    d.vehicle_make = "Fiat";
    d.owner_name = "Rui";
    d.problem_client_uuid = "p1";
    d.problem_label = "Misfire";
    d.problem_status = "open";
    return d;
}

class EditedCases : public cases_test::MirrorTest {
protected:
    void file(const CaseDetail& d) {
        ASSERT_TRUE(m::upsert_case_detail(db(), d));
        ASSERT_TRUE(m::upsert_case_rows_at(db(), d, kNow));
    }
    std::optional<m::EditedCase> by_uuid(const std::string& uuid) {
        m::EditedCaseLookup lookup(db(), m::EditedCaseLookup::Key::ClientUuid);
        return lookup.by_id(uuid);
    }
};

struct Situation {
    const char* name;
    const char* arrange;  // SQL run after the case is filed
    std::optional<std::string> label, status;
    std::optional<std::string> problem;  // the problem row whose fields went in
    std::optional<std::string> notes;
};

class EditedCaseRows : public EditedCases, public ::testing::WithParamInterface<Situation> {};

TEST_P(EditedCaseRows, TakeWhatTheRowsTellAndKeepTheRest) {
    const Situation& s = GetParam();
    file(saved_case("c1"));
    exec(s.arrange);
    const auto c = by_uuid("c1");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->detail.problem_label, s.label);
    EXPECT_EQ(c->detail.problem_status, s.status);
    EXPECT_EQ(c->problem ? std::optional(c->problem->external_id) : std::nullopt, s.problem);
    if (c->problem) {
        EXPECT_EQ(c->problem->resolution_notes, s.notes);
    }
    // What the record says of everything else stays.
    EXPECT_EQ(c->detail.client_uuid, "c1");
    EXPECT_EQ(c->detail.problem_client_uuid, "p1");
}

INSTANTIATE_TEST_SUITE_P(
    Problems, EditedCaseRows,
    ::testing::Values(
        Situation{"RenamedAndResolvedUnderItsLocalId",
                  "UPDATE problems SET label = 'Squeal', status = 'resolved', resolution_notes = 'belt'", "Squeal",
                  "resolved", "local-p-p1", "belt"},
        Situation{"FiledUnderTheServersRowSince",
                  "INSERT INTO problems (external_id, vehicle_external_id, client_uuid, label, status) VALUES"
                  " ('srv-p', 'local-v-c1', 'p1', 'Squeal', 'resolved');"
                  " UPDATE diagnostics SET problem_external_id = 'srv-p'; DELETE FROM problems WHERE external_id = "
                  "'local-p-p1'",
                  "Squeal", "resolved", "srv-p", std::nullopt},
        Situation{"NoProblemRow", "DELETE FROM problems", "Misfire", "open", std::nullopt, std::nullopt},
        Situation{"NoDiagnosticRow", "DELETE FROM diagnostics", "Misfire", "open", std::nullopt, std::nullopt},
        Situation{"ARowThatKnowsNeitherLabelNorStatus", "UPDATE problems SET label = NULL, status = NULL", "Misfire",
                  "open", "local-p-p1", std::nullopt},
        Situation{"TheRowOfAnotherProblem", "UPDATE problems SET client_uuid = 'p2', label = 'Other'", "Misfire",
                  "open", std::nullopt, std::nullopt},
        Situation{"ALabelThatIsNoText", "UPDATE problems SET label = x'00ff', status = 'resolved'", "Misfire",
                  "open", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The vehicle's fields go in as its row holds them, a cleared one included; a vehicle row that
// is gone leaves the record's.
TEST_F(EditedCases, TheVehicleIsTheOneItsRowHolds) {
    file(saved_case("c1"));
    exec("UPDATE vehicles SET plate = 'XYZ9K87', vehicle_model = 'Uno', owner_name = NULL");
    auto c = by_uuid("c1");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->detail.plate, "XYZ9K87");
    EXPECT_EQ(c->detail.vehicle_make, "Fiat");
    EXPECT_EQ(c->detail.vehicle_model, "Uno");
    EXPECT_EQ(c->detail.owner_name, std::nullopt);

    exec("DELETE FROM vehicles");
    c = by_uuid("c1");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->detail.plate, "ABC1D23");
    EXPECT_EQ(c->detail.owner_name, "Rui");
}

// Each way in: the walk by server id presence, which counts the records that do not read, and
// the lookups by row, client uuid and server id, which find the diagnostic by either id.
TEST_F(EditedCases, EveryReadTakesTheRows) {
    file(saved_case("local"));
    file(saved_case("synced", "srv-d"));
    file(saved_case("broken"));
    exec("UPDATE problems SET label = 'Squeal'");
    exec("UPDATE diagnostics SET external_id = 'srv-d', client_uuid = NULL WHERE client_uuid = 'synced'");
    exec("UPDATE case_details SET detail_json = 'not json' WHERE case_client_uuid = 'broken'");

    std::map<std::string, std::optional<std::string>> seen;
    std::map<std::string, int64_t> row_of;
    const uint32_t unreadable = m::visit_edited_cases_on(db(), m::CaseDetailFilter::All, [&](m::EditedCase&& c) {
        seen[c.detail.client_uuid] = c.detail.problem_label;
        row_of[c.detail.client_uuid] = c.row;
    });
    EXPECT_EQ(unreadable, 1u);
    EXPECT_EQ(seen, (std::map<std::string, std::optional<std::string>>{{"local", "Squeal"}, {"synced", "Squeal"}}));
    for (auto [filter, uuid] : {std::pair{m::CaseDetailFilter::WithoutServer, "local"},
                                std::pair{m::CaseDetailFilter::WithServer, "synced"}}) {
        std::vector<std::string> listed;
        (void)m::visit_edited_cases_on(db(), filter,
                                       [&](m::EditedCase&& c) { listed.push_back(c.detail.client_uuid); });
        EXPECT_EQ(listed, std::vector<std::string>{uuid});
    }

    m::EditedCaseLookup rows(db(), m::EditedCaseLookup::Key::Row);
    m::EditedCaseLookup servers(db(), m::EditedCaseLookup::Key::ServerId);
    for (const char* uuid : {"local", "synced"}) {
        const auto c = rows.by_row(row_of.at(uuid));
        ASSERT_TRUE(c) << uuid;
        EXPECT_EQ(c->detail.client_uuid, uuid);
        EXPECT_EQ(c->detail.problem_label, "Squeal");
    }
    const auto synced = servers.by_id("srv-d");
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->detail.external_id, "srv-d");
    EXPECT_EQ(synced->detail.problem_label, "Squeal");
    EXPECT_FALSE(servers.by_id("srv-none"));
    EXPECT_FALSE(by_uuid("broken"));
}

}  // namespace
