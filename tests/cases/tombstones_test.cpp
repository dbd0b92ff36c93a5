// Tombstones on disk (their two JSON forms, file names, what readers skip), the ids pending
// deletions hide, and the outbox scan that counts queued work once per case.

#include <gtest/gtest.h>

#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace sync = cases::sync;
using sync::Tombstone;

// Works on the real delete outbox folder of the store that the base fixture sets up. Tests queue
// records through write_tombstone, or plant raw text with put() where the writer would not produce
// it, and read both back through load_tombstones.
class Tombstones : public cases_test::CloudTest {
protected:
    std::filesystem::path outbox() { return *sync::delete_outbox_dir(); }
    // A failed ASSERT here ends put() alone; the calling test runs on and is marked failed.
    void put(const std::string& name, std::string_view text) { ASSERT_TRUE(util::write_file_atomic(outbox() / name, text)); }
    std::vector<Tombstone> loaded() {
        std::vector<Tombstone> out;
        // Held in a variable because the loop ranges over what it points to, which has to outlive
        // the loop.
        const auto listed = sync::load_tombstones(outbox());
        for (const auto& e : *listed) out.push_back(e.tombstone);
        return out;
    }
};

TEST_F(Tombstones, WrittenFormsAndNames) {
    struct Case {
        Tombstone t;
        std::string file;
        std::string json;
    };
    // Each row pairs a tombstone with its exact file name and JSON. In names, a character that is
    // not kept becomes "~" and its two hex digits: the space in "m a/b-_x" gives "~20" and the
    // slash "~2F", while "-" and "_" stay. So "v~221" is v, an escaped quote (22) and then the
    // digit 1.
    const Case table[] = {
        {{sync::MediaTombstone{"c1", std::nullopt, "m a/b-_x"}}, "m-m~20a~2Fb-_x.json",
         R"({"target":"media","case_client_uuid":"c1","case_external_id":null,"media_client_uuid":"m a/b-_x"})"},
        {{sync::CaseTombstone{"c2", "srv-2"}}, "c-c2.json",
         R"({"target":"case","case_client_uuid":"c2","case_external_id":"srv-2"})"},
        {{sync::CaseRemoteOnlyTombstone{"c3", "srv/3"}}, "cr-srv~2F3.json",
         R"({"target":"case_remote_only","case_client_uuid":"c3","case_external_id":"srv/3"})"},
        {{sync::VehicleTombstone{"v\"1"}}, "v-v~221.json", R"({"target":"vehicle","external_id":"v\"1"})"},
        // What a remote wipe queues names the wipe.
        {{sync::CaseRemoteOnlyTombstone{"c4", "srv-4", "w1"}}, "cr-srv-4.json",
         R"({"target":"case_remote_only","case_client_uuid":"c4","case_external_id":"srv-4","wipe":"w1"})"},
        {{sync::VehicleTombstone{"v2", "w1"}}, "v-v2.json", R"({"target":"vehicle","external_id":"v2","wipe":"w1"})"},
        // Without a client uuid the server id keeps the file apart from other such tombstones.
        {{sync::CaseTombstone{"", "srv-9"}}, "c--srv-9.json",
         R"({"target":"case","case_client_uuid":"","case_external_id":"srv-9"})"},
        // A copy no server id names (an upload that got no answer): the client uuid keeps it apart.
        {{sync::CaseRemoteOnlyTombstone{"c6", "", "w1"}}, "cr--c6.json",
         R"({"target":"case_remote_only","case_client_uuid":"c6","case_external_id":"","wipe":"w1"})"},
        {{sync::CaseRemoteOnlyTombstone{"c7", "", "w1"}}, "cr--c7.json",
         R"({"target":"case_remote_only","case_client_uuid":"c7","case_external_id":"","wipe":"w1"})"},
    };
    for (const Case& c : table) {
        ASSERT_TRUE(sync::write_tombstone(c.t));
        // The text is compared whole, so key order, an explicit null for an absent server id and
        // the leaving out of an absent wipe are all part of the format.
        EXPECT_EQ(*util::read_file(outbox() / c.file, 4096), c.json) << c.file;
        EXPECT_EQ(*Tombstone::from_json(c.json), c.t) << c.file;
    }
    // One file per row: had two rows shared a name, the later would have replaced the earlier and
    // the count would fall short. The c6 and c7 rows, both with an empty server id, depend on
    // this.
    EXPECT_EQ(loaded().size(), std::size(table));
}

TEST_F(Tombstones, ReadersSkipWhatIsNoRecord) {
    // With no target the record is read as a media deletion; the missing server id becomes nullopt
    // and the unknown key is ignored.
    put("legacy.json", R"({"media_client_uuid":"m","case_client_uuid":"c","extra":1})");
    // A remote-only deletion needs its server id as a string: null here and the absent key in the
    // next file both disqualify it, though an empty string is accepted.
    put("nullid.json", R"({"target":"case_remote_only","case_client_uuid":"c","case_external_id":null})");
    put("missing.json", R"({"target":"case_remote_only","case_client_uuid":"c"})");
    // A repeated key, an unknown target, a number for an id and text after the object each make a
    // file no record.
    put("twice.json", R"({"target":"vehicle","external_id":"a","external_id":"b"})");
    put("other.json", R"({"target":"boat","external_id":"a"})");
    put("number.json", R"({"target":"vehicle","external_id":5})");
    put("tail.json", R"({"target":"vehicle","external_id":"a"} x)");
    // These three hold well-formed vehicle records, so it is the name that rules them out: the
    // ending must be ".json" in lower case with something before it.
    put("a.json.tmp", R"({"target":"vehicle","external_id":"tmp"})");
    put("b.JSON", R"({"target":"vehicle","external_id":"caps"})");
    put(".json", R"({"target":"vehicle","external_id":"dot"})");
    // Unlike the remote-only kind, a case deletion may lack its server id, so this one is read.
    put("nocase.json", R"({"target":"case","case_client_uuid":"c5"})");
    const auto got = loaded();
    ASSERT_EQ(got.size(), 2u);
    // Told apart by kind, so the check does not depend on the order in which the folder is listed.
    for (const Tombstone& t : got) {
        if (auto* m = std::get_if<sync::MediaTombstone>(&t.v)) {
            EXPECT_EQ(*m, (sync::MediaTombstone{"c", std::nullopt, "m"}));
        } else {
            EXPECT_EQ(std::get<sync::CaseTombstone>(t.v), (sync::CaseTombstone{"c5", std::nullopt}));
        }
    }
    // All eleven files put above are still there: a reader passes over what it cannot use and
    // leaves it on disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox()), {}), 11);  // nothing removed
    // The two malformed remote-only files must not count as a pending deletion.
    EXPECT_FALSE(sync::has_pending_remote_case_delete());
}

TEST_F(Tombstones, PendingIdsAndCounts) {
    EXPECT_TRUE(sync::pending_delete_ids().empty());  // creates the folder
    EXPECT_TRUE(std::filesystem::is_directory(config_dir() / "cases-delete-outbox"));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"u1", "srv-1"}}));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"u2", "srv-2"}}));
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{"veh"}}));
    ASSERT_TRUE(sync::write_tombstone({sync::MediaTombstone{"u3", "srv-3", "m3"}}));
    // The look-up of a copy no server id names deletes no id a list could bring back.
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"u4", "", "w1"}}));
    // The case deletion hides three ids: its client uuid, that uuid with "local-d-" before it, and
    // its server id. The remote-only one hides srv-2 but not u2, the vehicle hides its own id, and
    // the media deletion hides nothing, so neither u3 nor srv-3 appears.
    EXPECT_EQ(sync::pending_delete_ids(),
              (std::unordered_set<std::string>{"local-d-u1", "u1", "srv-1", "srv-2", "veh"}));
    EXPECT_TRUE(sync::has_pending_remote_case_delete());
    EXPECT_EQ(sync::pending_vehicle_delete_count(), 1u);
}

// The expected totals build on each other, so a record added or moved here shifts the numbers
// after it.
TEST_F(Tombstones, ScanCountsEachCaseOnce) {
    EXPECT_EQ(sync::scan_outboxes(), 0u);
    for (const char* dir : {"cases-outbox", "cases-delete-outbox", "cases-problem-outbox", "cases-vehicle-outbox"}) {
        EXPECT_TRUE(std::filesystem::is_directory(config_dir() / dir)) << dir;
    }
    cases::CasePayload p;
    p.client_uuid = "case-a";
    p.status = "saved";
    ASSERT_TRUE(sync::enqueue_case_payload(p));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"case-a", std::nullopt}}));
    ASSERT_TRUE(sync::write_tombstone({sync::MediaTombstone{"case-a", std::nullopt, "m1"}}));
    // A queued payload, a case deletion and a media deletion all name case-a, so three files count
    // as one.
    EXPECT_EQ(sync::scan_outboxes(), 1u);
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"case-b", "srv-b"}}));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"", "srv-e"}}));  // the empty id is one case
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{"v1"}}));
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{"v2"}}));
    // One for case-a, one for case-b, one for the empty client uuid and one for each of the two
    // vehicles.
    EXPECT_EQ(sync::scan_outboxes(), 5u);
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"p1", "x"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p1", "resolved", ""}}));
    // Both edits name problem p1, so together they add one.
    EXPECT_EQ(sync::scan_outboxes(), 6u);
    ASSERT_TRUE(sync::queue_vehicle_op({"veh-1", "AAA", "", "", "", ""}));
    EXPECT_EQ(sync::scan_outboxes(), 7u);
    // The edits of a problem the server has not named yet wait for the server's id that its
    // delivered case brings, in either storage mode; those of a problem none of whose cases can
    // reach the cloud wait for nothing.
    {
        cases::CaseDetail d;
        d.client_uuid = "case-u1";
        d.status = "saved";
        // This uuid is what follows "local-p-" in the ids of the edits queued below; the mirror
        // rows tie the problem to case-u1, and the delivered mark says that case has a server id.
        d.problem_client_uuid = "u1";
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        sync::mark_case_delivered("case-u1", "srv-u1");
    }
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"local-p-u1", "y"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"local-p-u1", "resolved", ""}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"local-p-u2", "z"}}));
    // The two edits of local-p-u1 add one, from 7 to 8. The edit of local-p-u2 adds nothing, since
    // no case here names that problem.
    EXPECT_EQ(sync::scan_outboxes(), 8u);
    auto storage = [](std::optional<settings::CaseStorageMode> m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    };
    storage(settings::CaseStorageMode::LocalOnly);
    EXPECT_EQ(sync::scan_outboxes(), 8u);
    // Back to no storage mode chosen before the total is published.
    storage(std::nullopt);

    // Publishing puts the scan's total into the shared counter, which is read here without another
    // scan.
    sync::publish_pending_changes();
    EXPECT_EQ(cases::sync::sync_counts().pending_changes.load(), 8u);
}

}  // namespace
