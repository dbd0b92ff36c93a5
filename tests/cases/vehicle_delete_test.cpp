/*
 * Seeds a mirror with two vehicles and the problems, diagnostics and cached case details filed
 * under them, runs the cascade delete, and compares the rows left in the tables. Each test starts
 * from the same seed, so an expected list is simply the seed minus what the call had to take. The
 * tests cover a delete that takes the case records along, one that keeps them, and one for an id
 * that has no row.
 */
#include "cases/mirror/vehicle_delete.hpp"
#include "mirror_fixture.hpp"

namespace {

class VehicleDelete : public cases_test::MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        exec(R"sql(
            INSERT INTO vehicles (external_id) VALUES ('v1'), ('v2');
            INSERT INTO problems (external_id, vehicle_external_id) VALUES ('p1', 'v1'), ('local-p-x', 'v1'), ('p2', 'v2');
            INSERT INTO diagnostics (external_id, problem_external_id, client_uuid) VALUES
                ('d1', 'p1', 'c1'), ('local-d-c2', 'local-p-x', 'c2'), ('d3', 'p2', 'c3'), ('d4', 'p1', ''),
                ('d5', 'p2', '');
            INSERT INTO case_details VALUES
                ('c1', 'd1', '{}', 0),        -- its diagnostic goes with v1
                ('c2', NULL, '{}', 0),        -- no server id: never removed here
                ('c3', 'd3', '{}', 0),        -- v2's diagnostic stays
                ('c4', 'orphan', '{}', 0),    -- no diagnostic stood for it: not v1's to remove
                ('', 'd4', '{}', 0);          -- an empty client uuid keeps nothing alive (d5's)
        )sql");
    }
};

TEST_F(VehicleDelete, RemovesEverythingUnderTheVehicle) {
    ASSERT_TRUE(cases::mirror::delete_vehicle_cascade(db(), "v1").has_value());
    EXPECT_EQ(rows("SELECT external_id FROM vehicles"), (std::vector<std::vector<std::string>>{{"v2"}}));
    EXPECT_EQ(rows("SELECT external_id FROM problems"), (std::vector<std::vector<std::string>>{{"p2"}}));
    // Local rows go like server ones: local-d-c2 leaves with local-p-x, and d4 leaves with p1.
    EXPECT_EQ(rows("SELECT external_id FROM diagnostics ORDER BY 1"), (std::vector<std::vector<std::string>>{{"d3"}, {"d5"}}));
    // c1 goes through d1 and the empty uuid through d4. d5 has an empty client uuid too, but that
    // match does not save the record.
    EXPECT_EQ(rows("SELECT case_client_uuid FROM case_details ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"c2"}, {"c3"}, {"c4"}}));
}

// The remote wipe keeps every case here and files them again after it: the vehicle's rows go,
// none of the case records.
TEST_F(VehicleDelete, KeepingTheCaseRecordsRemovesOnlyTheRows) {
    ASSERT_TRUE(cases::mirror::delete_vehicle_cascade(db(), "v1", cases::mirror::CaseRecords::Kept).has_value());
    EXPECT_EQ(rows("SELECT external_id FROM diagnostics ORDER BY 1"), (std::vector<std::vector<std::string>>{{"d3"}, {"d5"}}));
    EXPECT_EQ(count("case_details"), 5);
}

TEST_F(VehicleDelete, AnUnknownVehicleRemovesNothing) {
    // An id without a row counts as success.
    ASSERT_TRUE(cases::mirror::delete_vehicle_cascade(db(), "nope").has_value());
    EXPECT_EQ(count("vehicles"), 2);
    EXPECT_EQ(count("diagnostics"), 5);
    EXPECT_EQ(count("case_details"), 5);
}

}  // namespace
