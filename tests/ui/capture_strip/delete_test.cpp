// Deleting from the capture strip, on the stores: queued uploads and cached copies go, media
// tombstones queue the cloud deletion (a failed tombstone is reported), and the capture leaves
// the case's queued upload record, rewritten under the outbox lock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "ui/capture_strip/delete.hpp"

namespace ui::capture_strip {
namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

// Runs on the real stores of the cloud fixture. The cache index outlives a single test, so it is
// reset on both sides of each one, inside the base fixture's own set-up and tear-down.
class CaptureStripDelete : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        cases::media_cache::reset_index_for_tests();
    }
    void TearDown() override {
        cases::media_cache::reset_index_for_tests();
        CloudTest::TearDown();
    }

    // Case and capture are fixed, so tests vary only the media id and its kind.
    static cases::MediaMeta meta(const std::string& id, const std::string& kind) {
        return {id, "case-1", "cap-1", kind, "image/png", std::nullopt};
    }
    // ASSERT_TRUE needs a void function, and its failure leaves only this helper, not the calling
    // test.
    static void queue_case(std::vector<std::string> capture_ids) {
        cases::CasePayload p;
        p.client_uuid = "case-1";
        p.status = "saved";
        for (auto& id : capture_ids) p.captures.push_back({id, "screenshot", std::nullopt, std::nullopt});
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // Flattens the captures of all queued records in stored order, so the tests' comparisons also
    // check that order.
    static std::vector<std::string> queued_capture_ids() {
        auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
        EXPECT_TRUE(entries);
        std::vector<std::string> ids;
        for (const auto& e : *entries) {
            for (const auto& c : e.payload.captures) ids.push_back(c.client_uuid);
        }
        return ids;
    }
    // std::get throws if a queued tombstone is of another kind, so the tests also fail on an
    // unexpected one.
    static std::vector<sync::MediaTombstone> tombstones() {
        std::vector<sync::MediaTombstone> out;
        const auto listed = sync::load_tombstones(*sync::delete_outbox_dir());
        EXPECT_TRUE(listed);
        for (const auto& e : *listed) {
            out.push_back(std::get<sync::MediaTombstone>(e.tombstone.v));
        }
        // Sorted so that the expectations don't depend on the order of the listing: "bg" comes
        // before "shot".
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.media_client_uuid < b.media_client_uuid; });
        return out;
    }
};

TEST_F(CaptureStripDelete, ACaptureWithItsBackgroundLeavesOutboxAndCacheAndGetsTwoTombstones) {
    const std::vector<uint8_t> bytes(64, 7);
    const fs::path outbox = *cases::media_outbox::dir();
    // The pair shares a subfolder, which has to disappear with its last file, while "other" lies
    // directly in the outbox and must survive.
    const fs::path pair = outbox / "pair-1";
    fs::create_directories(pair);
    ASSERT_TRUE(cases::media_outbox::stage(pair, meta("shot", "screenshot"), bytes));
    ASSERT_TRUE(cases::media_outbox::stage(pair, meta("bg", "background"), bytes));
    ASSERT_TRUE(cases::media_outbox::stage(outbox, meta("other", "screenshot"), bytes));
    ASSERT_TRUE(cases::media_cache::insert(meta("shot", "screenshot"), bytes));
    ASSERT_TRUE(cases::media_cache::insert(meta("bg", "background"), bytes));

    // The second round finds the media already gone and must still succeed. It passes no server id
    // and again expects exactly two tombstones, so a new tombstone replaces the earlier one for
    // the same media.
    for (const auto& server_id : {std::optional<std::string>("ext-9"), std::optional<std::string>()}) {
        ASSERT_TRUE(forget_strip_media({"shot", "bg"}, "case-1", server_id));
        EXPECT_FALSE(cases::media_outbox::find_pending_media("shot"));
        EXPECT_FALSE(cases::media_outbox::find_pending_media("bg"));
        EXPECT_TRUE(cases::media_outbox::find_pending_media("other"));
        EXPECT_FALSE(fs::exists(pair));
        EXPECT_FALSE(cases::media_cache::is_cached("shot"));
        EXPECT_FALSE(cases::media_cache::is_cached("bg"));
        const auto t = tombstones();
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], (sync::MediaTombstone{"case-1", server_id, "bg"}));
        EXPECT_EQ(t[1], (sync::MediaTombstone{"case-1", server_id, "shot"}));
    }
}

TEST_F(CaptureStripDelete, ATombstoneThatCannotBeWrittenIsReported) {
    // A file where the delete outbox folder belongs.
    fs::create_directories(config_dir());
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // deletion runs.
    std::ofstream(config_dir() / sync::kDeleteOutboxDir) << "x";
    const auto r = forget_strip_media({"shot", "bg"}, "case-1", std::nullopt);
    ASSERT_FALSE(r);
    // The error has to name the media whose tombstone failed.
    EXPECT_NE(r.error().find("shot"), std::string::npos) << r.error();
}

TEST_F(CaptureStripDelete, TheQueuedCaseRecordLosesOnlyThatCapture) {
    queue_case({"a", "b", "c"});
    auto r = remove_queued_capture("case-1", "b");
    ASSERT_TRUE(r);
    // The result's value tells whether a capture was removed; a record without it is a success
    // holding false, not an error.
    EXPECT_TRUE(*r);
    EXPECT_EQ(queued_capture_ids(), (std::vector<std::string>{"a", "c"}));

    // Not listed, or no record at all: nothing is written.
    const fs::path record = *sync::case_record_path(*sync::case_outbox_dir(), "case-1");
    const auto before = fs::last_write_time(record);
    // Lets the clock move on, so that a rewrite would show as a later write time than the one
    // noted before.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = remove_queued_capture("case-1", "b");
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(fs::last_write_time(record), before);
    r = remove_queued_capture("case-2", "a");
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    // A lookup for an unknown case must not create a record for it.
    EXPECT_FALSE(fs::exists(*sync::case_record_path(*sync::case_outbox_dir(), "case-2")));
}

// Checks that the remover reads the record only after it gets the lock. Had it read "a" and "b"
// earlier, it would write back "b" alone and lose the "n" merged meanwhile.
TEST_F(CaptureStripDelete, TheRewriteWaitsForTheOutboxLock) {
    queue_case({"a", "b"});
    const fs::path dir = *sync::case_outbox_dir();
    std::unique_lock held(sync::folder_lock(dir));
    std::atomic<bool> done{false};
    std::thread remover([&] {
        (void)remove_queued_capture("case-1", "a");
        done = true;
    });
    // Gives the thread time to reach the lock; a removal that ignored it would normally be done by
    // now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // A save merging a new capture meanwhile is not lost.
    cases::CasePayload p;
    p.client_uuid = "case-1";
    p.status = "saved";
    p.captures.push_back({"n", "screenshot", std::nullopt, std::nullopt});
    auto text = p.to_json();
    ASSERT_TRUE(text);
    // Reads, merges and rewrites the record directly while this thread holds the lock, leaving
    // "a", "b" and "n" for the remover to find.
    auto queued = sync::open_sealed_file(dir / "case-1.json", sync::kMaxCasePayloadBytes);
    ASSERT_TRUE(queued);
    auto merged = sync::merge_case_payload(*cases::CasePayload::from_json(*queued), p);
    ASSERT_TRUE(cases::write_atomic(dir / "case-1.json", *sync::seal_case_metadata(*merged.to_json())));
    // Must come before the join: the remover waits for this lock, so joining first would never
    // return.
    held.unlock();
    remover.join();
    EXPECT_EQ(queued_capture_ids(), (std::vector<std::string>{"b", "n"}));
}

}  // namespace
}  // namespace ui::capture_strip
