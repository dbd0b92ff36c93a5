// The cached case records a vehicle step removes: a vehicle's detail stored, a vehicle deleted,
// the cloud's whole vehicle list applied. Each removes the records of the diagnostics it deletes
// and leaves every other record, of whatever vehicle: a synced case that names no problem has no
// diagnostic row at all, and is no leftover of the step.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cases/mirror/vehicle_delete.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_refresh.hpp"
#include "mirror_fixture.hpp"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Step {
    const char* name;
    std::function<util::Status(cases::mirror::MirrorConnection&)> run;
    Rows left;  // the case records left, by client uuid
};

void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

cases::VehicleDetail v1_without_d2() {
    cases::DiagnosticSummary d1;
    d1.external_id = "d1";
    d1.client_uuid = "c1";
    cases::ProblemView p1;
    p1.external_id = "p1";
    p1.client_uuid = "pc1";
    p1.diagnostics = {d1};
    cases::VehicleDetail v;
    v.external_id = "v1";
    v.plate = "AAA1";
    v.problems = {p1};
    return v;
}

cases::VehicleSummary v2() {
    cases::VehicleSummary v;
    v.external_id = "v2";
    v.plate = "BBB2";
    return v;
}

class VehicleStepCaseRecords : public cases_test::MirrorTest, public ::testing::WithParamInterface<Step> {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        exec(R"sql(
            INSERT INTO vehicles (external_id, plate, plate_norm, detail_synced) VALUES
                ('v1', 'AAA1', 'AAA1', 1), ('v2', 'BBB2', 'BBB2', 1);
            INSERT INTO problems (external_id, vehicle_external_id, client_uuid) VALUES ('p1', 'v1', 'pc1'), ('p2', 'v2', 'pc2');
            INSERT INTO diagnostics (external_id, problem_external_id, client_uuid) VALUES
                ('d1', 'p1', 'c1'), ('d2', 'p1', 'c2'), ('d3', 'p2', 'c3');
            INSERT INTO case_details VALUES
                ('c1', 'd1', '{}', 0),          -- v1's
                ('c2', 'd2', '{}', 0),          -- v1's
                ('c3', 'd3', '{}', 0),          -- v2's
                ('n1', 'srv-n1', '{}', 0),      -- synced, names no problem
                ('n2', 'srv-n2', '{}', 0),      -- synced, names no problem
                ('l1', NULL, '{}', 0);          -- made here, never sent
        )sql");
    }
};

TEST_P(VehicleStepCaseRecords, RemovesOnlyTheRecordsOfTheDiagnosticsItDeleted) {
    const auto st = GetParam().run(db());
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(rows("SELECT case_client_uuid FROM case_details ORDER BY 1"), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VehicleStepCaseRecords,
    ::testing::Values(
        Step{"DetailStoredWithoutADiagnostic",
             [](cases::mirror::MirrorConnection& c) { return cases::mirror::store_vehicle_detail_on(c, v1_without_d2()); },
             {{"c1"}, {"c3"}, {"l1"}, {"n1"}, {"n2"}}},
        Step{"VehicleDeleted",
             [](cases::mirror::MirrorConnection& c) { return cases::mirror::delete_vehicle_cascade(c, "v1"); },
             {{"c3"}, {"l1"}, {"n1"}, {"n2"}}},
        Step{"ListAppliedWithoutTheVehicle",
             [](cases::mirror::MirrorConnection& c) { return cases::mirror::refresh_vehicle_table(c, {v2()}, true); },
             {{"c3"}, {"l1"}, {"n1"}, {"n2"}}}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

}  // namespace
