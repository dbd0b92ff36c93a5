// Storing a vehicle's detail beside the local rows, and loading it back.

#include "cases/mirror/vehicle_detail.hpp"
#include "mirror_fixture.hpp"

using namespace cases;
using namespace cases::mirror;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Kilometres and symptom are the same for each diagnostic, so in these tests the ids and client
// uuids tell them apart.
DiagnosticSummary diag(std::string id, std::optional<std::string> client) {
    DiagnosticSummary g;
    g.external_id = std::move(id);
    g.client_uuid = std::move(client);
    g.vehicle_km = 1000;
    g.symptom = "noise";
    return g;
}

ProblemView problem(std::string id, std::optional<std::string> client, std::vector<DiagnosticSummary> diags) {
    ProblemView p;
    p.external_id = std::move(id);
    p.client_uuid = std::move(client);
    p.label = "label " + p.external_id;
    p.status = "open";
    p.diagnostics = std::move(diags);
    return p;
}

// The shared sample: one problem with two diagnostics and one with none, so that a store has to
// handle an empty problem as well.
VehicleDetail vehicle() {
    VehicleDetail v;
    v.external_id = "srv-v";
    v.plate = "abc-123";
    v.vehicle_make = "Fiat";
    v.vehicle_year = 2015;
    v.problems = {problem("srv-p1", "pc1", {diag("srv-d1", "dc1"), diag("srv-d2", "dc2")}),
                  problem("srv-p2", "pc2", {})};
    return v;
}

class VehicleDetailStore : public cases_test::MirrorTest {
protected:
    // A fatal assertion leaves only the function it stands in. When the store fails, this helper
    // returns and the calling test still runs on, with the failure recorded.
    void store(const VehicleDetail& v) {
        auto st = store_vehicle_detail_on(db(), v);
        ASSERT_TRUE(st.has_value()) << st.error();
    }
    std::optional<VehicleDetail> load(std::string_view id) { return load_vehicle_detail(shared(), id); }
};

TEST_F(VehicleDetailStore, StoreThenLoadGivesTheDetail) {
    const VehicleDetail v = vehicle();
    store(v);
    // The normalised plate drops the hyphen and turns to upper case: abc-123 becomes ABC123. The
    // count 2 comes from the two problems of the detail, and detail_synced marks the vehicle as
    // one whose detail was stored.
    EXPECT_EQ(rows("SELECT plate, plate_norm, vehicle_year, problem_count, detail_synced FROM vehicles"),
              (Rows{{"abc-123", "ABC123", "2015", "2", "1"}}));
    EXPECT_EQ(load("srv-v"), v);
    // A second store must update the rows it finds. Plain inserts would double the counts or fail
    // on the ids.
    store(v);  // twice = once
    EXPECT_EQ(count("problems"), 2);
    EXPECT_EQ(count("diagnostics"), 2);
    EXPECT_EQ(load("srv-v"), v);
}

TEST_F(VehicleDetailStore, VehicleWithoutPlateOrProblems) {
    VehicleDetail v;
    v.external_id = "srv-empty";
    store(v);
    // A missing plate is stored as NULL in both plate columns, not as empty text.
    EXPECT_EQ(rows("SELECT plate, plate_norm, problem_count FROM vehicles"), (Rows{{"NULL", "NULL", "0"}}));
    auto back = load("srv-empty");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->problems.empty());
}

TEST_F(VehicleDetailStore, ServerRowsGoneFromTheDetailAreDeletedUnlessLocalRowsHang) {
    store(vehicle());
    // This local row hangs under srv-p2, which the next detail leaves out. It is the reason that
    // problem has to survive.
    exec("INSERT INTO diagnostics (external_id, problem_external_id, client_uuid, position) VALUES"
         " ('local-d-x', 'srv-p2', 'x', 0)");
    VehicleDetail v = vehicle();
    v.problems = {problem("srv-p1", "pc1", {diag("srv-d2", "dc2")})};
    store(v);
    EXPECT_EQ(rows("SELECT external_id FROM problems ORDER BY external_id"), (Rows{{"srv-p1"}, {"srv-p2"}}));
    EXPECT_EQ(rows("SELECT external_id FROM diagnostics ORDER BY external_id"), (Rows{{"local-d-x"}, {"srv-d2"}}));
    // The count follows the detail, not the table: two problem rows remain, but the detail listed
    // one.
    EXPECT_EQ(one("SELECT problem_count FROM vehicles"), "1");
}

TEST_F(VehicleDetailStore, LocalTwinsFoldIntoServerRows) {
    exec(R"sql(
        INSERT INTO problems (external_id, vehicle_external_id, client_uuid) VALUES ('local-p-pc1', 'srv-v', 'pc1');
        INSERT INTO diagnostics (external_id, problem_external_id, client_uuid) VALUES
            ('local-d-dc1', 'local-p-pc1', 'dc1'),   -- has a server twin: deleted
            ('local-d-new', 'local-p-pc1', 'new'),   -- moves to the server problem
            ('local-d-null', 'local-p-pc1', NULL);   -- never a twin
    )sql");
    // Twins are matched by client uuid. pc1 ties local-p-pc1 to srv-p1, so the local problem goes
    // and its remaining diagnostics move to srv-p1; dc1 ties local-d-dc1 to srv-d1, so only the
    // server row stays.
    store(vehicle());
    EXPECT_EQ(rows("SELECT external_id FROM problems ORDER BY external_id"), (Rows{{"srv-p1"}, {"srv-p2"}}));
    EXPECT_EQ(rows("SELECT external_id, problem_external_id FROM diagnostics ORDER BY external_id"),
              (Rows{{"local-d-new", "srv-p1"}, {"local-d-null", "srv-p1"}, {"srv-d1", "srv-p1"}, {"srv-d2", "srv-p1"}}));
}

// A diagnostic the cloud no longer lists under the vehicle takes its cached case detail with it;
// a detail another diagnostic still stands for (by client uuid), one no diagnostic ever stood for
// (a case that names no problem) and one made here stay.
TEST_F(VehicleDetailStore, TheCachedDetailsOfDiagnosticsTheCloudNoLongerListsAreDropped) {
    store(vehicle());
    exec(R"sql(
        INSERT INTO case_details VALUES ('c-d2', 'srv-d2', '{}', 0), ('dc1', 'other-id', '{}', 0),
            ('c-none', 'srv-none', '{}', 0), ('c-local', NULL, '{}', 0);
    )sql");
    VehicleDetail v = vehicle();
    // Takes srv-d2 out of the detail, and with it the record c-d2. The record dc1 names other-id,
    // which no diagnostic has, but srv-d1 still carries its client uuid.
    v.problems[0].diagnostics.pop_back();
    store(v);
    EXPECT_EQ(rows("SELECT case_client_uuid FROM case_details ORDER BY 1"), (Rows{{"c-local"}, {"c-none"}, {"dc1"}}));
}

TEST_F(VehicleDetailStore, LoadOrderAndRefusals) {
    store(vehicle());
    // Position decides the order on loading. At -1 this problem comes before the stored ones, and
    // at 5 srv-d1 falls behind srv-d2, although its id sorts first.
    exec("INSERT INTO problems (external_id, vehicle_external_id, position) VALUES ('local-p-first', 'srv-v', -1)");
    exec("UPDATE diagnostics SET position = 5 WHERE external_id = 'srv-d1'");
    auto v = load("srv-v");
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->problems.size(), 3u);
    EXPECT_EQ(v->problems[0].external_id, "local-p-first");
    EXPECT_EQ(v->problems[1].diagnostics.at(0).external_id, "srv-d2");

    // A vehicle known only from a list has a row but no detail, so loading refuses it instead of
    // showing it with no problems.
    exec("INSERT INTO vehicles (external_id, detail_synced) VALUES ('list-only', 0)");
    EXPECT_FALSE(load("list-only").has_value());
    EXPECT_FALSE(load("absent").has_value());
    // Text in a number column makes one diagnostic unreadable, and that refuses the whole vehicle
    // rather than leaving the diagnostic out.
    exec("UPDATE diagnostics SET vehicle_km = 'far' WHERE external_id = 'srv-d2'");
    EXPECT_FALSE(load("srv-v").has_value());
}

TEST_F(VehicleDetailStore, FailureLeavesTheMirrorAsBefore) {
    store(vehicle());
    VehicleDetail v = vehicle();
    v.problems[0].diagnostics[0].symptom = "changed";
    // RAISE(ABORT) undoes only the statement that set off the trigger. What the store wrote before
    // it, such as the vehicle row, returns to its old state only when the store rolls back its
    // whole transaction.
    exec("CREATE TRIGGER no_more BEFORE INSERT ON diagnostics BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(store_vehicle_detail_on(db(), v).has_value());
    exec("DROP TRIGGER no_more");
    EXPECT_EQ(load("srv-v"), vehicle());
}

}  // namespace
