// Record files of the outboxes: names, the atomic write, which files the readers take, the
// delivered-cases map, the case payload's JSON, and the merge of a later save.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cloud_fixture.hpp"
#include "test_support.hpp"

namespace {

using cases::CasePayload;
namespace sync = cases::sync;
namespace crypto = cases::crypto;

// Fixture for the tests that touch the outbox folder or the delivered map. The naming, JSON and
// merge tests are plain TESTs, since they work on values alone.
class OutboxRecords : public cases_test::CloudTest {
protected:
    // Puts a record in place without enqueue_case_payload, so a test can pick file names and
    // contents that the enqueue would refuse or file elsewhere. Sealing with key_ is what lets the
    // readers open it.
    void write_sealed(const std::filesystem::path& p, const std::string& text) {
        cases_test::write_bytes(p, crypto::seal_with(key_, cases_test::bytes_of(text)));
    }
};

// Sanitizing drops characters, so different ids can end up equal: "ab_c.d-1" loses its underscore
// and its dot. The record file names tested next must not do that.
TEST(SanitizeId, KeepsLettersDigitsAndHyphen) {
    EXPECT_EQ(cases::sanitize_id("ab_c.d-1"), "abcd-1");
    // Both accented letters are two bytes each in UTF-8, none of them an ASCII letter, so only the
    // "o" is left.
    EXPECT_EQ(cases::sanitize_id("ção"), "o");
    EXPECT_EQ(cases::sanitize_id("___"), "");
}

// Letters, digits, hyphen and underscore stand as they are; each other byte becomes "~" and two
// uppercase hex digits.
TEST(RecordFileId, OrdinaryIdsStayAndNoTwoIdsShareAName) {
    EXPECT_EQ(sync::record_file_id("7f2a-91_b"), "7f2a-91_b");
    EXPECT_EQ(sync::record_file_id("ab/c d"), "ab~2Fc~20d");
    // The escape sign must itself be escaped. Otherwise the id "ab~2Fcd" would keep its text and
    // share a name with "ab/cd", which is written as "ab~2Fcd".
    EXPECT_EQ(sync::record_file_id("~"), "~7E");
    // Escaping goes byte by byte, not by character: this letter is the two bytes C3 A7.
    EXPECT_EQ(sync::record_file_id("ç"), "~C3~A7");
    // Ids that dropping characters would have merged.
    const char* ids[] = {"abcd", "ab/cd", "ab cd", "a~2Fbcd", "ab~2Fcd", "abc\\d", ""};
    // The set folds equal names together, so it is as large as the list only if no two ids share
    // one. The empty id counts too.
    std::set<std::string> names;
    for (const char* id : ids) names.insert(sync::record_file_id(id));
    EXPECT_EQ(names.size(), std::size(ids));
}

// Ids too long for a file name get a cut name with the digest of the whole id: at most the
// limit, made of whole escapes, never shared, and ids at the limit keep their own names.
TEST(RecordFileId, LongIdsFitAFileNameAndStayApart) {
    // The limit is inclusive: a name of exactly this many bytes is neither cut nor given a digest.
    const std::string at_limit(sync::kMaxIdFileNameBytes, 'a');
    EXPECT_EQ(sync::record_file_id(at_limit), at_limit);
    // Each dot takes three bytes as "~2E", so these 101 bytes would be 301 when escaped.
    const std::string dots = "a" + std::string(100, '.');  // escapes straddle the cut
    // The pairs ending in "a" and "b", and the two runs of dots, differ only beyond the cut. Only
    // the digest of the whole id keeps them apart.
    const std::string ids[] = {at_limit + "a", at_limit + "b", std::string(300, 'a'), dots, dots + ".",
                               std::string(40, '~') + std::string(300, 'x'), std::string(1000, '/')};
    // Plain characters or whole escapes, then "~~" and 64 hex digits, so the tail takes 66 bytes
    // of the limit. An uncut name cannot contain "~~", because hex digits follow each of its
    // tildes; a cut name therefore never equals an uncut one.
    const std::regex cut_name("([A-Za-z0-9_-]|~[0-9A-F]{2})*~~[0-9A-F]{64}");
    std::set<std::string> names;
    for (const std::string& id : ids) {
        const std::string name = sync::record_file_id(id);
        EXPECT_LE(name.size(), sync::kMaxIdFileNameBytes) << id;
        EXPECT_TRUE(std::regex_match(name, cut_name)) << name;
        names.insert(name);
    }
    // The uncut name joins the seven cut ones, which makes eight different names.
    names.insert(at_limit);
    EXPECT_EQ(names.size(), std::size(ids) + 1);
}

TEST_F(OutboxRecords, AtomicWriteGoesThroughTmpWithPrivateMode) {
    const auto dir = *sync::case_outbox_dir();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    ASSERT_TRUE(cases::write_atomic(dir / "a.json", "one"));
    // The second write must replace the first whole, and must not fail because the name is already
    // taken.
    ASSERT_TRUE(cases::write_atomic(dir / "a.json", "two"));
    ASSERT_TRUE(cases::write_atomic(dir / "meta", "m"));
    EXPECT_EQ(cases_test::read_bytes(dir / "a.json"), cases_test::bytes_of("two"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.json.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.json").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Of the seven files only g.json meets every condition. The others each break one: a further
// suffix, an uppercase extension, no name before ".json", no seal, a missing clientUuid, and a
// seal made with a key other than key_.
TEST_F(OutboxRecords, ReaderTakesOnlySealedPayloadsNamedJson) {
    const auto dir = *sync::case_outbox_dir();
    const std::string good = R"({"clientUuid":"g","status":"saved"})";
    write_sealed(dir / "g.json", good);
    write_sealed(dir / "a.json.tmp", good);
    write_sealed(dir / "A.JSON", good);
    write_sealed(dir / ".json", good);
    cases_test::write_bytes(dir / "plain.json", cases_test::bytes_of(good));
    write_sealed(dir / "notpayload.json", R"({"status":"saved"})");
    cases_test::write_bytes(dir / "foreign.json", crypto::seal_with(crypto::SecretKey(), cases_test::bytes_of(good)));
    auto entries = sync::read_case_outbox(dir);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].payload.client_uuid, "g");
    // The entry carries the opened text byte for byte, not a version written anew from the parsed
    // payload.
    EXPECT_EQ((*entries)[0].text, good);
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.json"));  // skipped files stay
}

TEST_F(OutboxRecords, AnEmptyIdIsRefused) {
    CasePayload p;
    // With a status set, the empty id is the only ground for refusal.
    p.status = "saved";
    EXPECT_FALSE(sync::enqueue_case_payload(p));
    EXPECT_FALSE(sync::has_queued_case(""));
    EXPECT_FALSE(std::filesystem::exists(*sync::case_outbox_dir() / ".json"));
    // Any other id names a file of its own.
    p.client_uuid = "___";
    // sanitize_id turns this id into an empty string, so the refusal has to go by the id itself
    // and not by its sanitized form.
    EXPECT_TRUE(sync::enqueue_case_payload(p));
    EXPECT_TRUE(sync::has_queued_case("___"));
}

// A record that an earlier naming rule filed under another case's name is never merged into
// that case: it moves to its own case's file (merged under what that file holds), and both
// cases stay queued with their own captures.
TEST_F(OutboxRecords, AQueuedPayloadOfAnotherCaseIsMovedNotMerged) {
    const auto dir = *sync::case_outbox_dir();
    // Dropping the dot gave case "X." the file name of case "X". The name is wrong for its
    // content, and only the clientUuid inside tells whose record it is.
    write_sealed(dir / "X.json", R"({"clientUuid":"X.","status":"saved","captures":[{"clientUuid":"old","kind":"screenshot"}]})");
    CasePayload newer;
    newer.client_uuid = "X.";
    newer.status = "saved";
    newer.captures = {{"new", "screenshot", std::nullopt, std::nullopt}};
    // This save goes to X~2E.json, the escaped name of "X.", and leaves X.json alone, so for now
    // one case has two files.
    ASSERT_TRUE(sync::enqueue_case_payload(newer));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // both files of "X."

    CasePayload x;
    x.client_uuid = "X";
    x.status = "saved";
    x.captures = {{"x-cap", "screenshot", std::nullopt, std::nullopt}};
    // Saving "X" needs X.json, which still holds the record of "X.". That record is merged into
    // X~2E.json as the older one, so "old" comes before "new", and X.json then holds "x-cap"
    // alone.
    ASSERT_TRUE(sync::enqueue_case_payload(x));

    auto entries = sync::read_case_outbox(dir);
    ASSERT_TRUE(entries);
    // Grouped by the id inside the payload, not by file name, and in the order read, since the
    // merge order is part of the check.
    std::map<std::string, std::vector<std::string>> captures;
    for (const auto& e : *entries) {
        for (const auto& c : e.payload.captures) captures[e.payload.client_uuid].push_back(c.client_uuid);
    }
    EXPECT_EQ(captures, (std::map<std::string, std::vector<std::string>>{{"X", {"x-cap"}}, {"X.", {"old", "new"}}}));
    // The map would fold two files of one case into one key; the entry count shows that no such
    // leftover remains.
    EXPECT_EQ(entries->size(), 2u);
}

TEST_F(OutboxRecords, DeliveredMap) {
    const auto path = *sync::delivered_path();
    // Unreadable content must not block the first delivery: it reads as no entries, and the update
    // below writes a valid map.
    cases_test::write_bytes(path, cases_test::bytes_of("not json"));
    EXPECT_FALSE(sync::delivered_external_id("a"));
    sync::mark_case_delivered("a", "srv-1");
    EXPECT_EQ(cases_test::read_bytes(path), cases_test::bytes_of(R"({"a":"srv-1"})"));
    sync::mark_case_delivered("q\"", "x");
    EXPECT_EQ(cases_test::read_bytes(path), cases_test::bytes_of(R"({"a":"srv-1","q\"":"x"})"));

    // Unchanged pairs and unknown uuids write nothing.
    const auto stamp = std::filesystem::last_write_time(path);
    // Set back an hour, so that a rewrite shows however coarse the file system's time stamps are.
    std::filesystem::last_write_time(path, stamp - std::chrono::hours(1));
    // Read back rather than computed, since the file system may round the time it was given.
    const auto old = std::filesystem::last_write_time(path);
    sync::mark_case_delivered("a", "srv-1");
    sync::forget_delivered_case("zzz");
    EXPECT_EQ(std::filesystem::last_write_time(path), old);

    sync::forget_delivered_case("q\"");
    EXPECT_EQ(sync::delivered_external_id("a"), "srv-1");
    EXPECT_FALSE(sync::delivered_external_id("q\""));

    // When a key is repeated the last value wins.
    cases_test::write_bytes(path, cases_test::bytes_of(R"({"a":"1","a":"2"})"));
    EXPECT_EQ(sync::delivered_external_id("a"), "2");
    // Another writer's change of the same length is seen too.
    cases_test::write_bytes(path, cases_test::bytes_of(R"({"a":"3","a":"4"})"));
    // A cached map checked by file size alone would still answer "2" here.
    EXPECT_EQ(sync::delivered_external_id("a"), "4");
}

// Content that is not a JSON object of texts counts as the empty map; the next update moves it
// aside whole (nothing is destroyed) and writes only what it adds.
TEST_F(OutboxRecords, DamagedDeliveredMapCountsAsEmptyAndIsKeptAside) {
    const auto path = *sync::delivered_path();
    const std::vector<std::string> damaged = {
        R"({"a":"srv-1", "c":"srv-3","d":"sr)",  // cut short
        R"({"a":"srv-1","n":5})",                // a value that is not a text
        R"(["a","srv-1"])",                      // not an object
        "\x01garbage",
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        // The prefix matches the map and the copies set aside in the previous round, so the single
        // copy expected below comes from this round.
        for (const auto& e : std::filesystem::directory_iterator(path.parent_path())) {
            if (e.path().filename().string().starts_with("cases-delivered.json")) std::filesystem::remove(e.path());
        }
        cases_test::write_bytes(path, cases_test::bytes_of(content));
        // The cut-short text holds a complete pair for "a" before the damage, yet nothing is
        // salvaged from it.
        EXPECT_FALSE(sync::delivered_external_id("a"));
        EXPECT_TRUE(sync::read_json_map(path).empty());
        sync::mark_case_delivered("e", "srv-5");
        EXPECT_EQ(sync::read_json_map(path), (sync::DeliveredMap{{"e", "srv-5"}}));
        std::vector<std::filesystem::path> aside;
        for (const auto& e : std::filesystem::directory_iterator(path.parent_path())) {
            if (e.path().filename().string().starts_with("cases-delivered.json.unreadable-")) aside.push_back(e.path());
        }
        // One update leaves one copy, with the damaged bytes unchanged.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(cases_test::read_bytes(aside[0]), cases_test::bytes_of(content));
    }
}

TEST_F(OutboxRecords, ConcurrentDeliveriesAllTakeEffect) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run.
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) sync::mark_case_delivered(fmt::format("c{}-{}", t, i), "x");
        });
    }
    for (auto& t : threads) t.join();
    // Four threads with 25 different keys each make 100. Each update reads the map, adds a pair
    // and writes it back; if two overlapped, the later write would drop the other's pair and the
    // count would fall short.
    EXPECT_EQ(sync::read_json_map(*sync::delivered_path()).size(), 100u);
}

TEST(CasePayloadJson, WriterOmitsAbsentKeys) {
    CasePayload p;
    p.client_uuid = "c";
    p.status = "saved";
    // The captures key is written even when the list is empty; the other unset fields leave no key
    // behind.
    EXPECT_EQ(*p.to_json(), R"({"clientUuid":"c","status":"saved","captures":[]})");
    p.problem = cases::ProblemPayload{"p", std::nullopt, std::nullopt};
    p.vehicle_year = 2001;
    p.scanner_codes = std::string("a\x01\tb");
    EXPECT_EQ(*p.to_json(),
              R"({"clientUuid":"c","status":"saved","problem":{"clientUuid":"p"},"vehicleYear":2001,)"
              R"("scannerCodes":"a\u0001\tb","captures":[]})");
}

TEST(CasePayloadJson, ReaderForms) {
    struct Case {
        std::string text;
        std::optional<std::string> rewritten;  // nullopt: refused
    };
    // Some rows turn on small differences. 3000000000 is above the 32-bit signed maximum of
    // 2147483647 and is refused, while -5 passes. Null means absent for plate, problem and
    // annotations, but is refused for captures. Annotations keep their own text, so 1.50e3 and the
    // key order z, a survive. A payload may also be an array read by position: of its 14 places
    // the eighth is vehicleYear, and an array of three is refused.
    const Case cases[] = {
        {R"({"status":"saved","clientUuid":"c","extra":{"x":[1,{"y":2}]}})", R"({"clientUuid":"c","status":"saved","captures":[]})"},
        {R"({"clientUuid":"c"})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","status":"t"})", std::nullopt},
        // Keys that name no field are skipped however often they repeat, at every level; a
        // field given twice is refused at every level.
        {R"({"x":1,"clientUuid":"c","x":{"y":1,"y":2},"status":"s","x":[],"problem":{"clientUuid":"p","z":0,"z":1},)"
         R"("captures":[{"clientUuid":"k","kind":"k","w":1,"w":2}]})",
         R"({"clientUuid":"c","status":"s","problem":{"clientUuid":"p"},"captures":[{"clientUuid":"k","kind":"k"}]})"},
        {R"({"clientUuid":"c","status":"s","problem":{"clientUuid":"p","label":"a","label":"b"}})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"k","kind":"k"}]})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","vehicleKm":12.5})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","vehicleKm":3000000000})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","vehicleKm":-5,"plate":null,"problem":null})", R"({"clientUuid":"c","status":"s","vehicleKm":-5,"captures":[]})"},
        {R"({"clientUuid":"c","status":"s","captures":null})", std::nullopt},
        {R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"screenshot","annotations":"txt"},{"clientUuid":"m","kind":"x","annotations":1.50e3}]})",
         R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"screenshot","annotations":"txt"},{"clientUuid":"m","kind":"x","annotations":1.50e3}]})"},
        {R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"k","annotations":null}]})", R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"k"}]})"},
        {R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"k","annotations":{"z":1,"a":2}}]})", R"({"clientUuid":"c","status":"s","captures":[{"clientUuid":"k","kind":"k","annotations":{"z":1,"a":2}}]})"},
        {R"(["c","s",null,["p",null,"open"],null,null,null,1999,null,null,null,null,null,null])", R"({"clientUuid":"c","status":"s","problem":{"clientUuid":"p","status":"open"},"vehicleYear":1999,"captures":[]})"},
        {R"(["c","s",null])", std::nullopt},
        {R"("c")", std::nullopt},
    };
    for (const Case& c : cases) {
        auto p = CasePayload::from_json(c.text);
        ASSERT_EQ(p.has_value(), c.rewritten.has_value()) << c.text << (p ? "" : " " + p.error());
        if (p) {
            // Compared after writing it out again, so the keys come in the writer's order whatever
            // order they were read in.
            EXPECT_EQ(*p->to_json(), *c.rewritten);
        }
    }
}

TEST(ProblemPayload, FromTheOpenCase) {
    using cases::ProblemPayload;
    // Without a problem id there is no payload, even when a label and the open flag are given.
    EXPECT_FALSE(ProblemPayload::from_current_case(std::nullopt, "s", true));
    EXPECT_EQ(ProblemPayload::from_current_case("p", std::nullopt, false), (ProblemPayload{"p", std::nullopt, std::nullopt}));
    // The flag only adds the status "open"; when false, as above, the status stays absent.
    EXPECT_EQ(ProblemPayload::from_current_case("p", "noise", true), (ProblemPayload{"p", "noise", "open"}));
}

TEST(CaseMerge, StatusAndCaptures) {
    auto make = [](std::string status, std::vector<std::string> caps) {
        CasePayload p;
        p.client_uuid = "c";
        p.status = std::move(status);
        for (auto& id : caps) p.captures.push_back({id, "screenshot", std::nullopt, std::nullopt});
        return p;
    };
    EXPECT_EQ(sync::merge_case_payload(make("saved", {}), make("draft", {})).status, "saved");
    // Once either side is "saved" the result is "saved", so a late draft cannot take a saved case
    // back.
    EXPECT_EQ(sync::merge_case_payload(make("draft", {}), make("saved", {})).status, "saved");
    EXPECT_EQ(sync::merge_case_payload(make("draft", {}), make("draft", {})).status, "draft");

    CasePayload queued = make("saved", {"A", "B"});
    queued.plate = "OLD";
    CasePayload next = make("saved", {"B", "C"});
    // A changed kind shows which of the two "B" captures wins.
    next.captures[0].kind = "background";
    const CasePayload merged = sync::merge_case_payload(queued, next);
    // "A" is only in the queued record and stays, "B" is in both and takes the new version at its
    // old place, and "C" is added at the end.
    ASSERT_EQ(merged.captures.size(), 3u);
    EXPECT_EQ(merged.captures[0].client_uuid, "A");
    EXPECT_EQ(merged.captures[1].kind, "background");
    EXPECT_EQ(merged.captures[2].client_uuid, "C");
    EXPECT_FALSE(merged.plate);  // absent in the new save: absent in the file
    // A save without captures does not remove the queued ones; "A" and "B" both remain.
    EXPECT_EQ(sync::merge_case_payload(queued, make("saved", {})).captures.size(), 2u);
}

TEST_F(OutboxRecords, EnqueueReplacesWhatDoesNotOpenAndNeedsTheKey) {
    const auto dir = *sync::case_outbox_dir();
    // Valid JSON but not sealed, so its capture "X" must not find its way into the new record.
    cases_test::write_bytes(dir / "c.json", cases_test::bytes_of(R"({"clientUuid":"c","status":"saved","captures":[{"clientUuid":"X","kind":"k"}]})"));
    CasePayload p;
    p.client_uuid = "c";
    p.status = "saved";
    ASSERT_TRUE(sync::enqueue_case_payload(p));
    auto entries = sync::read_case_outbox(dir);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE((*entries)[0].payload.captures.empty());

    // Takes the data key away, so that sealing has to fail.
    install(true, false);
    p.captures.push_back({"Y", "k", std::nullopt, std::nullopt});
    auto r = sync::enqueue_case_payload(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no data key to seal cases metadata");
    install(true, true);
    // The refused save left the earlier record untouched: with the key back it opens, and capture
    // "Y" is not in it.
    EXPECT_TRUE(sync::read_case_outbox(dir)->at(0).payload.captures.empty());
}

TEST_F(OutboxRecords, ConcurrentSavesOfOneCaseKeepEveryCapture) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                CasePayload p;
                p.client_uuid = "same";
                p.status = "saved";
                p.captures.push_back({fmt::format("cap-{}-{}", t, i), "screenshot", std::nullopt, std::nullopt});
                // A failed ASSERT returns from the lambda only, ending this thread's saves while
                // the others go on.
                ASSERT_TRUE(sync::enqueue_case_payload(p));
            }
        });
    }
    for (auto& t : threads) t.join();
    auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    ASSERT_EQ(entries->size(), 1u);
    // Four threads with ten saves make 40 captures in one file. Each save brings a single capture
    // and relies on the merge for the rest, so reading, merging and writing must not interleave
    // with another save.
    EXPECT_EQ((*entries)[0].payload.captures.size(), 40u);
}

}  // namespace
