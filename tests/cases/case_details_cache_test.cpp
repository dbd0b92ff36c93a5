// The case detail cache in `case_details`.

#include <algorithm>
#include <functional>
#include <map>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"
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

// The saves below change the complaint.
constexpr cases::CaseFields kSymptom = cases::CaseFields().add(cases::CaseField::Symptom);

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

// A change reads the record as stored (the column's server id included, an unreadable record
// as none), writes what it returns under the case's id, and files the case's rows on request.
TEST_F(CaseDetailCache, AChangeStartsFromTheStoredRecord) {
    std::vector<std::optional<CaseDetail>> seen;
    auto note = [&](std::string symptom) {
        return [&seen, symptom](std::optional<CaseDetail> stored) {
            seen.push_back(stored);
            CaseDetail next = stored.value_or(detail("c1", ""));
            next.symptom = symptom;
            return next;
        };
    };
    ASSERT_TRUE(change_case_detail(db(), "c1", note("first"), CaseRows::Keep));
    EXPECT_EQ(count("vehicles"), 0);
    exec("UPDATE case_details SET external_id = 'srv-1'");
    auto second = change_case_detail(db(), "c1", note("second"), CaseRows::Refile);
    ASSERT_TRUE(second) << second.error();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0]);
    ASSERT_TRUE(seen[1]);
    EXPECT_EQ(seen[1]->symptom, "first");
    EXPECT_EQ(seen[1]->external_id, "srv-1");
    EXPECT_EQ(one("SELECT detail_json FROM case_details"), second->to_json());
    EXPECT_EQ(count("vehicles"), 1);

    exec("UPDATE case_details SET detail_json = 'not json'");
    ASSERT_TRUE(change_case_detail(db(), "c1", note("third"), CaseRows::Keep));
    EXPECT_FALSE(seen[2]);
    EXPECT_EQ(count("case_details"), 1);

    // On a connection that is not open the change fails and is never applied.
    MirrorConnection closed;
    EXPECT_FALSE(change_case_detail(closed, "c1", note("fourth"), CaseRows::Keep));
    EXPECT_EQ(seen.size(), 3u);
}

// Three writers of one case, each working from its own copy of the open case: a save that adds
// capture C with a screenshot and a reserved background, the clip job of the video capture V,
// and the failed background copy that drops the reserved background. In every order of
// finishing, the record keeps both captures, the save's fields and never the dropped background.
TEST_F(CaseDetailCache, WritersOfOneCaseKeepEachOthersChangesInAnyOrder) {
    using cases::CaseCaptureDetail;
    using cases::MediaRef;
    const CaseCaptureDetail shot_capture{"C", "screenshot", std::nullopt, {{"s", "screenshot", {}}, {"b", "background", {}}}};
    const CaseCaptureDetail video_capture{"V", "video", std::nullopt, {{"m1", "video_clip", 2000u}}};
    CaseDetail saved = detail("case", "", "from the save");
    saved.captures = {shot_capture};
    CaseDetail clip_copy = detail("case", "", "older");
    clip_copy.captures = {shot_capture, video_capture};
    CaseDetail drop_copy = detail("case", "", "older");
    drop_copy.captures = {{"C", "screenshot", std::nullopt, {{"s", "screenshot", {}}}}};

    const std::vector<std::function<CaseDetail(std::optional<CaseDetail>)>> writers = {
        [&](std::optional<CaseDetail> s) { return apply_saved_case(std::move(s), saved, kSymptom, std::string("C")); },
        [&](std::optional<CaseDetail> s) {
            return apply_media_added(std::move(s), clip_copy, "V", MediaRef{"m1", "video_clip", 2000u});
        },
        [&](std::optional<CaseDetail> s) { return apply_media_dropped(std::move(s), drop_copy, "C", "b"); },
    };
    std::vector<size_t> order = {0, 1, 2};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        exec("DELETE FROM case_details");
        for (size_t w : order) ASSERT_TRUE(change_case_detail(db(), "case", writers[w], CaseRows::Keep));
        auto all = load_case_details_on(db(), CaseDetailFilter::All);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].symptom, "from the save");
        std::map<std::string, std::vector<std::string>> media;
        for (const auto& c : all[0].captures) {
            for (const auto& m : c.media) media[c.client_uuid].push_back(m.client_uuid);
        }
        EXPECT_EQ(media, (std::map<std::string, std::vector<std::string>>{{"C", {"s"}}, {"V", {"m1"}}}));
    } while (std::next_permutation(order.begin(), order.end()));
}

// Deletions from the capture strip (capture C with its two media, then clip m1 of the video
// capture V) take out only what they delete, while a save adds capture D and the clip job adds
// clip m2 to V, each from its own older copy of the open case: in every order of finishing the
// record keeps D and m2 and never C or m1.
TEST_F(CaseDetailCache, StripDeletesAndJobsOfOneCaseKeepEachOthersChangesInAnyOrder) {
    using cases::CaseCaptureDetail;
    using cases::MediaRef;
    const CaseCaptureDetail shot{"C", "screenshot", std::nullopt, {{"c", "screenshot", {}}, {"cb", "background", {}}}};
    const CaseCaptureDetail video{"V", "video", std::nullopt, {{"m1", "video_clip", 1000u}}};
    const CaseCaptureDetail added{"D", "screenshot", std::nullopt, {{"d", "screenshot", {}}}};
    CaseDetail before = detail("case", "", "older");
    before.captures = {shot, video};
    CaseDetail saved = detail("case", "", "from the save");
    saved.captures = {shot, video, added};
    CaseDetail without_capture = detail("case", "", "older");
    without_capture.captures = {video};
    CaseDetail without_clip = detail("case", "", "older");
    without_clip.captures = {{"V", "video", std::nullopt, {}}};
    const std::vector<std::string> capture_media = {"c", "cb"};
    const std::vector<std::string> clip_media = {"m1"};

    const std::vector<std::function<CaseDetail(std::optional<CaseDetail>)>> writers = {
        [&](std::optional<CaseDetail> s) {
            return apply_strip_delete(std::move(s), without_capture, std::string("C"), capture_media);
        },
        [&](std::optional<CaseDetail> s) { return apply_strip_delete(std::move(s), without_clip, std::nullopt, clip_media); },
        [&](std::optional<CaseDetail> s) { return apply_saved_case(std::move(s), saved, kSymptom, std::string("D")); },
        [&](std::optional<CaseDetail> s) {
            return apply_media_added(std::move(s), before, "V", MediaRef{"m2", "video_clip", 2000u});
        },
    };
    std::vector<size_t> order = {0, 1, 2, 3};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        exec("DELETE FROM case_details");
        upsert(before);
        for (size_t w : order) ASSERT_TRUE(change_case_detail(db(), "case", writers[w], CaseRows::Keep));
        auto all = load_case_details_on(db(), CaseDetailFilter::All);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].symptom, "from the save");
        std::map<std::string, std::vector<std::string>> media;
        for (const auto& c : all[0].captures) {
            for (const auto& m : c.media) media[c.client_uuid].push_back(m.client_uuid);
            if (c.media.empty()) media[c.client_uuid];
        }
        EXPECT_EQ(media, (std::map<std::string, std::vector<std::string>>{{"D", {"d"}}, {"V", {"m2"}}}));
    } while (std::next_permutation(order.begin(), order.end()));

    // With no record stored, the open case after the deletion is the record.
    exec("DELETE FROM case_details");
    ASSERT_TRUE(change_case_detail(db(), "case", writers[0], CaseRows::Keep));
    EXPECT_EQ(one("SELECT detail_json FROM case_details"), without_capture.to_json());
}

TEST_F(CaseDetailCache, LockedUpsert) {
    upsert_case_detail_locked(shared(), detail("c1", "x"));
    EXPECT_EQ(count("case_details"), 1);
    upsert_case_detail_locked(nullptr, detail("c2", "x"));  // no connection: nothing happens
}

}  // namespace
