// Filing a saved case's vehicle, problem and diagnostic rows.

#include "cases/mirror/case_rows.hpp"
#include "mirror_fixture.hpp"

using cases::CaseDetail;
using cases::mirror::upsert_case_rows_at;

namespace {

// Each test files cases through the upsert helper into the fixture's mirror database, then reads
// the vehicle, problem and diagnostic rows back as text, with SQL nulls shown as "NULL". The time
// is passed in, so a row's time stamps tell which call wrote them: the first one at kNow or a
// repeat at kLater.
constexpr const char* kNow = "2024-05-06T07:08:09Z";
constexpr const char* kLater = "2024-05-07T00:00:00Z";

// The creation time and the problem status stay unset, so tests using this case as it stands see
// the fallbacks: the passed time for created_at and saved_at, and "open" for a new problem.
CaseDetail a_case(std::string uuid, std::optional<std::string> plate, std::optional<std::string> problem) {
    CaseDetail d;
    d.client_uuid = std::move(uuid);
    d.status = "saved";
    d.plate = std::move(plate);
    d.vehicle_make = "Fiat";
    d.problem_client_uuid = std::move(problem);
    d.problem_label = "Misfire";
    d.vehicle_km = 120000;
    d.vehicle_distance_unit = "KM";
    d.symptom = "rough idle";
    return d;
}

class CaseRows : public cases_test::MirrorTest {
protected:
    // ASSERT_TRUE returns from this helper alone, not from the calling test, which goes on to its
    // own checks after a failed upsert.
    void upsert(const CaseDetail& d, const char* now = kNow) {
        auto st = upsert_case_rows_at(db(), d, now);
        ASSERT_TRUE(st.has_value()) << st.error();
    }
};

TEST_F(CaseRows, NewCaseCreatesLocalRows) {
    upsert(a_case("c1", "abc-1d23", "p1"));
    // Local ids are built from client uuids: the vehicle and the diagnostic take the case's (c1),
    // the problem takes its own (p1). The plate is stored as typed, beside a normalised form in
    // upper case without the dash.
    EXPECT_EQ(rows("SELECT external_id, plate, plate_norm, vehicle_make, vehicle_year, problem_count, created_at,"
                   " updated_at, detail_synced FROM vehicles"),
              (std::vector<std::vector<std::string>>{
                  {"local-v-c1", "abc-1d23", "ABC1D23", "Fiat", "NULL", "1", kNow, kNow, "1"}}));
    EXPECT_EQ(rows("SELECT external_id, vehicle_external_id, client_uuid, label, status, created_at, updated_at,"
                   " resolution_notes, position FROM problems"),
              (std::vector<std::vector<std::string>>{
                  {"local-p-p1", "local-v-c1", "p1", "Misfire", "open", kNow, kNow, "NULL", "0"}}));
    EXPECT_EQ(rows("SELECT external_id, problem_external_id, client_uuid, vehicle_km, vehicle_distance_unit, symptom,"
                   " conclusion, saved_at, created_at, updated_at, position FROM diagnostics"),
              (std::vector<std::vector<std::string>>{
                  {"local-d-c1", "local-p-p1", "c1", "120000", "KM", "rough idle", "NULL", kNow, kNow, kNow, "0"}}));
}

TEST_F(CaseRows, CreatedAtOfTheCaseIsKeptAsGiven) {
    CaseDetail d = a_case("c1", "X1", "p1");
    d.created_at = "2020-01-01T00:00:00.5+02:00";
    upsert(d);
    EXPECT_EQ(one("SELECT created_at FROM vehicles"), "2020-01-01T00:00:00.5+02:00");
    EXPECT_EQ(one("SELECT updated_at FROM vehicles"), kNow);
    // The diagnostic takes the case's own time even for updated_at, while the vehicle's updated_at
    // is the time of the upsert.
    EXPECT_EQ(one("SELECT saved_at || '|' || updated_at FROM diagnostics"),
              "2020-01-01T00:00:00.5+02:00|2020-01-01T00:00:00.5+02:00");
}

TEST_F(CaseRows, FiledUnderTheVehicleWithTheSameNormalisedPlate) {
    // The seeded count of 3 has no problem rows behind it. Filing one problem must leave 1, not 4,
    // because the count is taken anew from the problems table.
    exec("INSERT INTO vehicles (external_id, plate, plate_norm, vehicle_make, problem_count) VALUES"
         " ('srv-v', 'ABC-1D23', 'ABC1D23', 'VW', 3)");
    upsert(a_case("c1", " abc 1d23", "p1"));
    EXPECT_EQ(count("vehicles"), 1);
    EXPECT_EQ(rows("SELECT plate, vehicle_make, problem_count, detail_synced FROM vehicles"),
              (std::vector<std::vector<std::string>>{{"ABC-1D23", "VW", "1", "1"}}));
    // The problem hangs from the existing vehicle's id, so no local-v-c1 is made.
    EXPECT_EQ(one("SELECT vehicle_external_id FROM problems"), "srv-v");
}

TEST_F(CaseRows, PlatelessCaseReusesItsLocalVehicle) {
    // A plate of "--" normalises to nothing, just like a missing one, so neither can find a
    // vehicle by plate. The second upsert has to find it by the id local-v-c1, or the case would
    // gain a second vehicle.
    for (auto plate : {std::optional<std::string>(), std::optional<std::string>("--")}) {
        SCOPED_TRACE(plate.value_or("(none)"));
        exec("DELETE FROM vehicles; DELETE FROM problems; DELETE FROM diagnostics;");
        upsert(a_case("c1", plate, "p1"));
        upsert(a_case("c1", plate, "p1"), kLater);
        EXPECT_EQ(rows("SELECT external_id, plate, plate_norm, updated_at FROM vehicles"),
                  (std::vector<std::vector<std::string>>{{"local-v-c1", plate.value_or("NULL"), "", kLater}}));
        EXPECT_EQ(count("problems"), 1);
        EXPECT_EQ(count("diagnostics"), 1);
    }
}

TEST_F(CaseRows, NoProblemWritesOnlyTheVehicle) {
    // An empty problem uuid counts as none. A diagnostic row refers to a problem, so without one
    // it is not written either.
    for (auto problem : {std::optional<std::string>(), std::optional<std::string>("")}) {
        exec("DELETE FROM vehicles;");
        upsert(a_case("c1", "P1", problem));
        EXPECT_EQ(rows("SELECT external_id, problem_count FROM vehicles"),
                  (std::vector<std::vector<std::string>>{{"local-v-c1", "0"}}));
        EXPECT_EQ(count("problems"), 0);
        EXPECT_EQ(count("diagnostics"), 0);
    }
}

TEST_F(CaseRows, RepeatedUpsertRewritesOnlyValues) {
    upsert(a_case("c1", "P1", "p1"));
    CaseDetail again = a_case("c1", "P1", "p1");
    again.problem_status = "closed";
    // With no label in the case the problem row is left alone: it keeps "Misfire", its "open"
    // status despite the "closed" given here, and its old updated_at.
    again.problem_label.reset();
    // Unlike a missing label, a missing distance is written through: the diagnostic's 120000
    // becomes NULL.
    again.vehicle_km.reset();
    again.conclusion = "coil";
    upsert(again, kLater);
    EXPECT_EQ(count("vehicles"), 1);
    EXPECT_EQ(rows("SELECT label, status, updated_at, position FROM problems"),
              (std::vector<std::vector<std::string>>{{"Misfire", "open", kNow, "0"}}));
    EXPECT_EQ(rows("SELECT vehicle_km, conclusion, saved_at, created_at, updated_at, position FROM diagnostics"),
              (std::vector<std::vector<std::string>>{{"NULL", "coil", kNow, kNow, kLater, "0"}}));

    CaseDetail relabel = a_case("c1", "P1", "p1");
    // An empty label is still a value, unlike an absent one, so it replaces "Misfire" and moves
    // updated_at.
    relabel.problem_label = "";
    upsert(relabel, kLater);
    EXPECT_EQ(rows("SELECT label, updated_at FROM problems"), (std::vector<std::vector<std::string>>{{"", kLater}}));
}

TEST_F(CaseRows, PositionsAndCountsIncludeRowsMadeElsewhere) {
    // This problem already names local-v-c1, the id the vehicle of c1 will get. A new position is
    // the highest one under the same parent plus one, so p1 gets 5 and p2 gets 6, and the count
    // includes this row.
    exec("INSERT INTO problems (external_id, vehicle_external_id, client_uuid, position) VALUES ('srv-p', 'local-v-c1', 'sp', 4)");
    upsert(a_case("c1", "P1", "p1"));
    upsert(a_case("c2", "P1", "p2"));
    // c3 shares problem p2 with c2, so it adds no problem, just a second diagnostic at position 1.
    upsert(a_case("c3", "P1", "p2"));
    EXPECT_EQ(rows("SELECT external_id, position FROM problems ORDER BY position"),
              (std::vector<std::vector<std::string>>{{"srv-p", "4"}, {"local-p-p1", "5"}, {"local-p-p2", "6"}}));
    EXPECT_EQ(rows("SELECT external_id, position FROM diagnostics WHERE problem_external_id = 'local-p-p2' ORDER BY position"),
              (std::vector<std::vector<std::string>>{{"local-d-c2", "0"}, {"local-d-c3", "1"}}));
    EXPECT_EQ(one("SELECT problem_count FROM vehicles"), "3");
}

TEST_F(CaseRows, DiagnosticFollowsTheCaseToAnotherProblem) {
    upsert(a_case("c1", "P1", "p1"));
    upsert(a_case("c2", "P1", "p2"));
    // c1 was at position 0 under p1. Under p2 that place is taken by c2, so it moves to 1, keeping
    // its row id and its first saved_at.
    upsert(a_case("c1", "P1", "p2"), kLater);  // c1 now belongs to problem p2
    EXPECT_EQ(rows("SELECT external_id, problem_external_id, position, saved_at FROM diagnostics ORDER BY external_id"),
              (std::vector<std::vector<std::string>>{{"local-d-c1", "local-p-p2", "1", kNow},
                                                     {"local-d-c2", "local-p-p2", "0", kNow}}));
    // Were the position worked out again here, the highest plus one would give 2.
    upsert(a_case("c1", "P1", "p2"), kLater);  // staying put keeps the position
    EXPECT_EQ(one("SELECT position FROM diagnostics WHERE external_id = 'local-d-c1'"), "1");
}

TEST_F(CaseRows, FailureRollsBackEverything) {
    // A diagnostic row already holds the id the case would get, under another client uuid.
    exec("INSERT INTO diagnostics (external_id, problem_external_id, client_uuid) VALUES ('local-d-c1', 'x', 'other')");
    auto st = upsert_case_rows_at(db(), a_case("c1", "P1", "p1"), kNow);
    EXPECT_FALSE(st.has_value());
    // No vehicle or problem may outlast the failed diagnostic; the one diagnostic counted below is
    // the row seeded above.
    EXPECT_EQ(count("vehicles"), 0);
    EXPECT_EQ(count("problems"), 0);
    EXPECT_EQ(count("diagnostics"), 1);
    // The connection is usable afterwards (no transaction left open).
    exec("DELETE FROM diagnostics");
    upsert(a_case("c1", "P1", "p1"));
}

TEST_F(CaseRows, LockedFormAndClockText) {
    cases::mirror::upsert_case_rows_locked(shared(), a_case("c1", "P1", "p1"));
    EXPECT_EQ(count("diagnostics"), 1);
    std::string now = cases::mirror::utc_now_text();
    // The form is that of kNow: ten characters of date, T, eight of time and Z make 20.
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], 'Z');
    // The locked form is given no time, so the stored one is its own; the length is compared
    // because the value changes from run to run.
    EXPECT_EQ(one("SELECT created_at FROM vehicles").size(), 20u);
}

}  // namespace
