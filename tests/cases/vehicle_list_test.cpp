// The vehicle list in the mirror: reading, writing server vehicles, folding local vehicles.

#include "cases/mirror/vehicle_list.hpp"
#include "mirror_fixture.hpp"

using cases::VehicleSummary;
using namespace cases::mirror;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Builds a row as the server would send it. Make, year and creation time are fixed so that
// expected rows can be spelled out, and `updated_at` stays unset, which is why the upsert test
// reads it back as NULL.
VehicleSummary server(std::string id, std::optional<std::string> plate, uint32_t problems = 0) {
    VehicleSummary v;
    v.external_id = std::move(id);
    v.plate = std::move(plate);
    v.vehicle_make = "VW";
    v.vehicle_year = 2011;
    v.problem_count = problems;
    v.created_at = "2023-01-01T00:00:00Z";
    return v;
}

class VehicleList : public cases_test::MirrorTest {
protected:
    // Returns the ids in the order the query gives them, so callers check sorting as well as
    // filtering. A failed read is recorded as a test failure and then yields an empty list, and
    // `r.error()` is evaluated only in that case.
    std::vector<std::string> ids(std::optional<std::string_view> filter) {
        auto r = query_vehicles(db(), filter);
        EXPECT_TRUE(r.has_value()) << r.error();
        std::vector<std::string> out;
        if (r)
            for (const auto& v : *r) out.push_back(v.external_id);
        return out;
    }
};

TEST_F(VehicleList, QueryFiltersByNormalisedPlate) {
    // The normalised plates are written by hand, so this test depends only on how the query treats
    // its filter. The '--' plate has an empty normalised form, which must stay distinct from the
    // NULL of `v0`.
    exec(R"sql(INSERT INTO vehicles (external_id, plate, plate_norm) VALUES
        ('v2', 'XYZ-9', 'XYZ9'), ('v1', 'ABC-1D23', 'ABC1D23'), ('v0', NULL, NULL), ('local-v-a', '--', ''))sql");
    const std::vector<std::string> all = {"v0", "local-v-a", "v1", "v2"};  // NULL plate first, then by bytes
    EXPECT_EQ(ids(std::nullopt), all);
    EXPECT_EQ(ids(""), all);
    // A filter of nothing but whitespace, including the UTF-8 no-break space C2 A0, counts as no
    // filter at all.
    EXPECT_EQ(ids(" \t\xc2\xa0"), all);
    EXPECT_EQ(ids("abc 1d23"), std::vector<std::string>{"v1"});
    // A dash is not blank, yet it normalises to an empty string. It must still filter, matching
    // the row whose normalised plate is '' and not the one where it is NULL.
    EXPECT_EQ(ids("-"), std::vector<std::string>{"local-v-a"});
    EXPECT_TRUE(ids("nothing").empty());
}

TEST_F(VehicleList, RowsThatDoNotFitFailTheRead) {
    struct Case { const char* name; const char* insert; };
    const Case cases[] = {
        {"NULL id", "INSERT INTO vehicles (external_id) VALUES (NULL)"},
        {"blob plate", "INSERT INTO vehicles (external_id, plate) VALUES ('v', x'00')"},
        {"year beyond 32 bits", "INSERT INTO vehicles (external_id, vehicle_year) VALUES ('v', 3000000000)"},
        {"text problem count", "INSERT INTO vehicles (external_id, problem_count) VALUES ('v', 'many')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good row goes in first, so an empty result shows that one bad row fails the whole
        // read instead of being skipped. `query_vehicles` reports the error, while `list_vehicles`
        // turns it into an empty list.
        exec("DELETE FROM vehicles; INSERT INTO vehicles (external_id) VALUES ('fine');");
        exec(c.insert);
        EXPECT_FALSE(query_vehicles(db(), std::nullopt).has_value());
        EXPECT_TRUE(list_vehicles(shared(), std::nullopt).empty());
    }
    // 4294967301 is 2^32 + 5, so the count comes back as 5. Unlike a year that is too large, an
    // oversized problem count does not fail the read.
    exec("DELETE FROM vehicles; INSERT INTO vehicles (external_id, problem_count) VALUES ('v', 4294967301)");
    auto r = query_vehicles(db(), std::nullopt);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->at(0).problem_count, 5u);  // low 32 bits
}

TEST_F(VehicleList, UpsertWritesAndKeepsTheDetailFlag) {
    // The seeded row differs from the incoming one in plate and count and has its detail flag set.
    // The upsert must overwrite the first two and leave the flag at 1.
    exec("INSERT INTO vehicles (external_id, plate, problem_count, detail_synced) VALUES ('v1', 'old', 9, 1)");
    std::vector<VehicleSummary> list = {server("v1", "abc-123", 2), server("v2", std::nullopt)};
    // The first round updates v1 and inserts v2; the second finds both present and must leave the
    // same two rows.
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(upsert_vehicle(db(), list).has_value());
    EXPECT_EQ(rows("SELECT external_id, plate, plate_norm, vehicle_make, vehicle_year, problem_count, created_at,"
                   " updated_at, detail_synced FROM vehicles ORDER BY external_id"),
              (Rows{{"v1", "abc-123", "ABC123", "VW", "2011", "2", "2023-01-01T00:00:00Z", "NULL", "1"},
                    {"v2", "NULL", "NULL", "VW", "2011", "0", "2023-01-01T00:00:00Z", "NULL", "0"}}));
    auto listed = list_vehicles(shared(), std::nullopt);
    ASSERT_EQ(listed.size(), 2u);
    // v2 has no plate and sorts first, so v1 is at index 1 of the listing although it was index 0
    // of the input.
    EXPECT_EQ(listed[1], list[0]);
}

TEST_F(VehicleList, MergeFoldsLocalVehiclesIntoTheirServerTwin) {
    // Two local vehicles share the normalised plate of srv-1 and should fold into it. An empty or
    // NULL normalised plate matches nothing, so local-v-c and local-v-d must survive with their
    // own counts and flags.
    exec(R"sql(
        INSERT INTO vehicles (external_id, plate, plate_norm, problem_count, detail_synced) VALUES
            ('srv-1', 'ABC-123', 'ABC123', 5, 0),
            ('local-v-a', 'abc 123', 'ABC123', 1, 1),
            ('local-v-b', 'ABC123', 'ABC123', 1, 0),
            ('local-v-c', NULL, '', 1, 1),
            ('local-v-d', NULL, NULL, 0, 1),
            ('srv-2', 'ZZZ', 'ZZZ', 0, 0);
        INSERT INTO problems (external_id, vehicle_external_id) VALUES
            ('srv-p', 'srv-1'), ('local-p-a', 'local-v-a'), ('local-p-b', 'local-v-b'), ('local-p-c', 'local-v-c');
    )sql");
    ASSERT_TRUE(merge_local_vehicles(db()).has_value());
    // The count of srv-1 is recounted from its problems, not summed: one of its own plus two moved
    // gives 3, where adding the stored counts would give 5 + 1 + 1 = 7. Its flag becomes 1 because
    // local-v-a carried one.
    EXPECT_EQ(rows("SELECT external_id, problem_count, detail_synced FROM vehicles ORDER BY external_id"),
              (Rows{{"local-v-c", "1", "1"}, {"local-v-d", "0", "1"}, {"srv-1", "3", "1"}, {"srv-2", "0", "0"}}));
    EXPECT_EQ(count("problems", "vehicle_external_id = 'srv-1'"), 3);
    EXPECT_EQ(one("SELECT vehicle_external_id FROM problems WHERE external_id = 'local-p-c'"), "local-v-c");
}

TEST_F(VehicleList, LocalVehicleWithTwoServerTwinsDoesNotFailTheMerge) {
    // Both server rows normalise to ABC123, so looking up a twin for the local vehicle finds two
    // candidates. The merge has to settle on one and still remove the local row.
    exec(R"sql(
        INSERT INTO vehicles (external_id, plate, plate_norm, detail_synced) VALUES
            ('srv-1', 'ABC-123', 'ABC123', 0), ('srv-2', 'abc123', 'ABC123', 0), ('local-v-a', 'ABC 123', 'ABC123', 1);
        INSERT INTO problems (external_id, vehicle_external_id) VALUES ('local-p-a', 'local-v-a');
    )sql");
    auto st = merge_local_vehicles(db());
    ASSERT_TRUE(st.has_value()) << st.error();
    EXPECT_EQ(count("vehicles", "external_id LIKE 'local-%'"), 0);
    // The problem went to exactly one of the twins, which counts it and carries the flag.
    const std::string owner = one("SELECT vehicle_external_id FROM problems");
    EXPECT_TRUE(owner == "srv-1" || owner == "srv-2") << owner;
    // Count and flag are joined into one string so that a single query checks both on whichever
    // twin was chosen.
    EXPECT_EQ(one("SELECT problem_count || '/' || detail_synced FROM vehicles WHERE external_id = '" + owner + "'"), "1/1");
}

}  // namespace
