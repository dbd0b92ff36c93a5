// The journal beside the delivered-cases map: lookups see the map with the journal's lines
// applied in order, a line cut short by a killed writer is skipped and never swallows the next
// one, a fold leaves the map alone holding everything, and updates of the map itself are never
// undone by older journal lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cases/sync/delivered.hpp"
#include "support/private_home.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

class DeliveredJournal : public ::testing::Test {
protected:
    void SetUp() override {
        map_ = *sync::delivered_path();
        journal_ = map_.parent_path() / sync::kDeliveredJournal;
    }
    void write(const fs::path& p, const std::string& text) { cases_test::write_bytes(p, cases_test::bytes_of(text)); }

    test_support::PrivateHome home_;
    fs::path map_;
    fs::path journal_;
};

TEST_F(DeliveredJournal, LookupsSeeTheJournalAndAFoldLeavesTheMapAlone) {
    struct Case {
        const char* what;
        const char* journal;
        sync::DeliveredMap expected;  // the map once the journal is folded
    };
    const Case cases[] = {
        {"pairs added", "[\"b\",\"2\"]\n[\"c\",\"3\"]\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a later line wins", "[\"a\",\"x\"]\n[\"a\",\"y\"]\n", {{"a", "y"}}},
        {"a line cut short", "[\"b\",\"2\"]\n[\"c\",\"3", {{"a", "1"}, {"b", "2"}}},
        {"lines that are no pair", "not json\n[1,2]\n[\"d\",null]\n{\"e\":\"5\"}\n[\"f\",\"6\",7]\n[\"g\",\"7\"]\n",
         {{"a", "1"}, {"g", "7"}}},
        {"escapes", "[\"q\\\"\\u00e7\",\"s\\n1\"]\n", {{"a", "1"}, {"q\"ç", "s\n1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(map_, R"({"a":"1"})");
        write(journal_, c.journal);
        for (const auto& [uuid, id] : c.expected) EXPECT_EQ(sync::delivered_external_id(uuid), id) << uuid;
        EXPECT_EQ(sync::delivered_external_id("c").has_value(), c.expected.contains("c"));
        sync::fold_delivered_journal();
        EXPECT_FALSE(fs::exists(journal_));
        EXPECT_EQ(sync::read_json_map(map_), c.expected);
    }
}

// A writer killed in the middle of a line leaves it without its end: the next batch still
// reads, and so does everything before the cut.
TEST_F(DeliveredJournal, ABatchAfterALineCutShortIsKept) {
    write(journal_, "[\"a\",\"1\"]\n[\"b\",\"2");
    sync::journal_cases_delivered({{"c", "3"}, {"d", "4"}});
    EXPECT_EQ(sync::delivered_external_id("a"), "1");
    EXPECT_FALSE(sync::delivered_external_id("b"));
    EXPECT_EQ(sync::delivered_external_id("c"), "3");
    EXPECT_EQ(sync::delivered_external_id("d"), "4");
    EXPECT_FALSE(fs::exists(map_)) << "a batch goes to the journal alone";
    sync::fold_delivered_journal();
    EXPECT_EQ(sync::read_json_map(map_), (sync::DeliveredMap{{"a", "1"}, {"c", "3"}, {"d", "4"}}));
}

// Marking and forgetting write the map at once; a journal with older lines for the same case
// goes with that write, so nothing brings the old value back.
TEST_F(DeliveredJournal, UpdatesOfTheMapWinOverOlderJournalLines) {
    write(map_, R"({"a":"1","b":"2"})");
    sync::journal_cases_delivered({{"a", "old"}, {"c", "3"}});
    sync::mark_case_delivered("a", "new");
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_EQ(sync::read_json_map(map_), (sync::DeliveredMap{{"a", "new"}, {"b", "2"}, {"c", "3"}}));

    sync::journal_cases_delivered({{"d", "4"}});
    sync::forget_delivered_case("d");
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_FALSE(sync::delivered_external_id("d"));
    EXPECT_EQ(sync::read_json_map(map_), (sync::DeliveredMap{{"a", "new"}, {"b", "2"}, {"c", "3"}}));

    // Pairs already recorded add no line.
    sync::journal_cases_delivered({{"a", "new"}});
    EXPECT_FALSE(fs::exists(journal_));
}

}  // namespace
