// The case detail cache in `case_details`.

#include <map>

#include "cases/mirror/case_details.hpp"
#include "mirror_fixture.hpp"

using cases::CaseDetail;
using namespace cases::mirror;

namespace {

CaseDetail detail(std::string uuid, std::string external, std::string symptom = "s") {
    CaseDetail d;
    d.client_uuid = std::move(uuid);
    d.external_id = std::move(external);
    d.status = "saved";
    d.symptom = std::move(symptom);
    return d;
}

class CaseDetailCache : public cases_test::MirrorTest {
protected:
    void upsert(const CaseDetail& d) {
        auto st = upsert_case_detail(db(), d);
        ASSERT_TRUE(st.has_value()) << st.error();
    }
};

TEST_F(CaseDetailCache, UpsertKeepsAServerIdAndReplacesTheRest) {
    upsert(detail("c1", ""));
    EXPECT_EQ(one("SELECT external_id FROM case_details"), "NULL");
    exec("UPDATE case_details SET external_id = 'srv-1', updated_at = 0");
    upsert(detail("c1", "", "second"));
    EXPECT_EQ(count("case_details"), 1);
    EXPECT_EQ(one("SELECT external_id FROM case_details"), "srv-1");
    EXPECT_NE(one("SELECT updated_at FROM case_details"), "0");
    EXPECT_EQ(one("SELECT detail_json FROM case_details"), detail("c1", "", "second").to_json());

    upsert(detail("c1", "srv-2"));
    EXPECT_EQ(one("SELECT external_id FROM case_details"), "srv-2");
    EXPECT_EQ(case_external_id_on(db(), "c1"), "srv-2");
}

TEST_F(CaseDetailCache, ServerIdLookup) {
    upsert(detail("local", ""));
    EXPECT_FALSE(case_external_id_on(db(), "local").has_value());
    EXPECT_FALSE(case_external_id_on(db(), "absent").has_value());
}

TEST_F(CaseDetailCache, LoadTakesTheColumnsIdAndSkipsBadRows) {
    upsert(detail("a", "json-id"));
    exec("UPDATE case_details SET external_id = 'column-id' WHERE case_client_uuid = 'a'");
    upsert(detail("b", "gone"));
    exec("UPDATE case_details SET external_id = NULL WHERE case_client_uuid = 'b'");
    exec("INSERT INTO case_details VALUES ('bad1', NULL, 'not json', 0)");
    exec("INSERT INTO case_details VALUES ('bad2', NULL, '" + detail("bad2", "").to_json() + " x', 0)");
    exec("INSERT INTO case_details VALUES ('bad3', x'07', '" + detail("bad3", "").to_json() + "', 0)");  // id not text

    auto all = load_case_details_on(db(), CaseDetailFilter::All);
    ASSERT_EQ(all.size(), 2u);
    std::map<std::string, std::string> ids;
    for (const auto& d : all) ids[d.client_uuid] = d.external_id;
    EXPECT_EQ(ids["a"], "column-id");
    EXPECT_EQ(ids["b"], "");

    auto without = load_case_details_on(db(), CaseDetailFilter::WithoutServer);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].client_uuid, "b");
    auto with = load_case_details_on(db(), CaseDetailFilter::WithServer);
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].client_uuid, "a");
}

TEST_F(CaseDetailCache, LockedUpsert) {
    upsert_case_detail_locked(shared(), detail("c1", "x"));
    EXPECT_EQ(count("case_details"), 1);
    upsert_case_detail_locked(nullptr, detail("c2", "x"));  // no connection: nothing happens
}

}  // namespace
