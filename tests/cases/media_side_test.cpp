// The sync engine's media side over the real media cache and media outbox: marking a case's
// cached media local-only, handing them to the outbox, listing queued items, and the start-up
// sweep of the cache folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/media_side.hpp"
#include "cloud_fixture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = cases::media_cache;
namespace crypto = cases::crypto;

// Checks the media side against real cache and outbox folders. The fixture installs it over the
// cloud fixture, and the tests reach it through cases::sync::media_side(), then look at the files
// and at the cache and outbox calls to see what it did. The longest test follows media from the
// cache, through the local-only mark, into the outbox. The others cover the outbox listing,
// storing a downloaded item and the sweep. Cache state lives both on disk and in an in-memory
// index, so the index is reset around each test.
cases::MediaMeta media(const std::string& id, const std::string& case_id, const std::string& capture,
                       const std::string& kind, const std::string& type) {
    // Only a video clip gets a duration, so metas built twice from the same arguments are equal
    // and can serve as expected values.
    return {id, case_id, capture, kind, type, kind == "video_clip" ? std::optional<uint32_t>(4000) : std::nullopt};
}

// The content is derived from the id, so a read that returned another item's bytes would fail the
// comparison.
crypto::Bytes plain(const std::string& id) {
    const std::string s = "bytes of " + id;
    return {s.begin(), s.end()};
}

class MediaSide : public cases_test::CloudTest {
protected:
    // The base fixture goes first, and the index is reset before the media side is installed, so
    // no entries from an earlier test are seen.
    void SetUp() override {
        CloudTest::SetUp();
        mc::reset_index_for_tests();
        cases::media::install_media_side();
    }
    // Undoes SetUp in reverse: the media side is unhooked first, while the cloud fixture beneath
    // it still stands.
    void TearDown() override {
        cases::sync::set_media_side({});
        mc::reset_index_for_tests();
        CloudTest::TearDown();
    }
    fs::path cache() const { return config_dir() / mc::kDirName; }

    // A cached item as the media drain leaves it after an upload: cloud copy, not local-only.
    void uploaded(const cases::MediaMeta& m, std::optional<std::string> server_id) {
        mc::CacheMeta c = mc::meta_from_media(m, std::move(server_id), false);
        // An absent case id, not an empty one, marks an item known only by its server id.
        if (m.case_client_uuid.empty()) c.case_client_uuid.reset();
        const crypto::Bytes p = plain(m.media_client_uuid);
        // The cache holds sealed bytes, so staging by hand needs sealing first. The dereference
        // relies on the fixture having a data key loaded.
        const crypto::Bytes sealed = *cases::cloud_env()->seal(p);
        fs::create_directories(cache());
        // Writing goes in two steps: the sealed data is staged beside its final place, then
        // committed under the index lock, which makes the item known to the cache.
        auto staged = mc::stage_temp(cache(), m.media_client_uuid, c, std::string(sealed.begin(), sealed.end()));
        ASSERT_TRUE(staged);
        auto index = mc::lock_index();
        ASSERT_TRUE(index);
        ASSERT_TRUE(mc::commit(**index, c, *staged));
    }
};

TEST_F(MediaSide, LocalOnlyMediaOfACaseMoveFromTheCacheToTheOutbox) {
    uploaded(media("shot", "case-1", "cap-1", "screenshot", "image/jpeg"), "srv-1");
    uploaded(media("clip", "case-1", "cap-1", "video_clip", "video/mp4"), "srv-1");
    uploaded(media("odd", "case-1", "cap-2", "background", "image/webp"), std::nullopt);
    uploaded(media("by-server-id", "", "cap-3", "screenshot", "image/png"), "srv-1");
    uploaded(media("other", "case-2", "cap-9", "screenshot", "image/png"), "srv-2");
    // Kept on this computer only, but with no capture to file it under.
    ASSERT_TRUE(mc::insert(media("no-capture", "case-1", "", "screenshot", "image/png"), plain("no-capture")));
    auto side = cases::sync::media_side();

    using Ids = std::vector<std::pair<std::string, std::string>>;
    // Four are newly marked: shot, clip and odd by client id, the last having no server id, and
    // by-server-id through srv-1. The item no-capture is not counted because insert already made
    // it local-only.
    EXPECT_EQ(side->mark_cases_local_only(Ids{{"case-1", "srv-1"}}), 4u);
    EXPECT_EQ(side->mark_cases_local_only(Ids{{"case-1", "srv-1"}}), 0u) << "already marked";
    EXPECT_EQ(side->mark_cases_local_only(Ids{{"", ""}}), 0u) << "an empty id matches nothing";
    mc::reset_index_for_tests();  // the marks are on disk, not only in memory
    for (const char* id : {"shot", "clip", "odd", "by-server-id", "no-capture"}) EXPECT_TRUE(mc::is_local_only(id)) << id;
    EXPECT_FALSE(mc::is_local_only("other"));

    // Nothing is in the outbox yet, though the cache holds the case's media: the answer turns true
    // only after staging.
    EXPECT_FALSE(side->has_media_for("case-1"));
    // Three of the five local-only items move. The stage is given client ids only, so by-server-id
    // does not match, and no-capture has no capture id.
    EXPECT_EQ(side->local_only_stage()(std::vector<std::string>{"case-1"}, {}), 3u);
    EXPECT_TRUE(side->has_media_for("case-1"));

    const fs::path outbox = *cases::media_outbox::dir();
    // The extension follows the content type; image/webp gets the general .bin.
    for (const auto& [id, file] : {std::pair{"shot", "shot.jpg"}, {"clip", "clip.mp4"}, {"odd", "odd.bin"}}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(fs::exists(outbox / file));
        EXPECT_EQ(cases::media_outbox::read_media(id), plain(id));
        // A move must leave neither the index entry nor the data and meta files behind, or the
        // item would exist twice.
        EXPECT_FALSE(mc::is_cached(id));
        EXPECT_FALSE(fs::exists(cache() / file));
        EXPECT_FALSE(fs::exists(cache() / (std::string(id) + ".json")));
    }
    // Not this case's by client id, or nothing to file it under: they stay in the cache.
    for (const char* id : {"by-server-id", "no-capture", "other"}) EXPECT_TRUE(mc::is_cached(id)) << id;
    // Staging must not leave temporaries in the outbox.
    for (const auto& e : fs::directory_iterator(outbox)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
    }

    auto queued = side->queued_items();
    // Sorted by id, so that the checks do not depend on the order in which the folder is listed.
    std::ranges::sort(queued, {}, &cases::MediaMeta::media_client_uuid);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0], media("clip", "case-1", "cap-1", "video_clip", "video/mp4"));
    EXPECT_EQ(queued[1], media("odd", "case-1", "cap-2", "background", "image/webp"));
    EXPECT_EQ(queued[2], media("shot", "case-1", "cap-1", "screenshot", "image/jpeg"));

    EXPECT_EQ(side->local_only_stage()(std::vector<std::string>{"case-1"}, {}), 0u) << "nothing left to stage";
}

// A push hands its cases over a page at a time; the pages of one push share one look-up of what
// the outbox holds, so the outbox folder is listed once however many pages and items there are.
TEST_F(MediaSide, OneStageListsTheOutboxFolderOnceForAllItsPages) {
    std::vector<std::string> ids;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 4; ++i) {
            const std::string id = fmt::format("m-{}-{}", c, i);
            // Insert makes the items local-only, so they can be staged without a marking call.
            ASSERT_TRUE(mc::insert(media(id, fmt::format("case-{}", c), fmt::format("cap-{}", i), "screenshot", "image/png"),
                                   plain(id)));
            ids.push_back(id);
        }
    }
    // The stage is created once and called for each page, because the shared look-up belongs to
    // this one object.
    const auto stage = cases::sync::media_side()->local_only_stage();
    const uint64_t listed_before = cases::media_outbox::pair_folder_listings();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(stage(std::vector<std::string>{fmt::format("case-{}", c)}, {}), 4u) << c;
    // The counter is compared with its earlier value. Three pages of four items add one listing,
    // not three or twelve.
    EXPECT_EQ(cases::media_outbox::pair_folder_listings() - listed_before, 1u);
    for (const std::string& id : ids) EXPECT_EQ(cases::media_outbox::read_media(id), plain(id)) << id;
}

TEST_F(MediaSide, QueuedItemsListTheOutboxAndItsPairFolders) {
    const fs::path outbox = *cases::media_outbox::dir();
    const auto a = media("a", "case-1", "cap-1", "screenshot", "image/png");
    const auto b = media("b", "case-1", "cap-1", "background", "image/png");
    ASSERT_TRUE(cases::media_outbox::stage(outbox, a, plain("a")));
    fs::create_directories(outbox / "pair-k");
    // The second item goes inside a pair folder, so a listing of the top level alone would miss
    // it.
    ASSERT_TRUE(cases::media_outbox::stage(outbox / "pair-k", b, plain("b")));
    auto queued = cases::sync::media_side()->queued_items();
    std::ranges::sort(queued, {}, &cases::MediaMeta::media_client_uuid);
    EXPECT_EQ(queued, (std::vector{a, b}));
}

TEST_F(MediaSide, StoreKeepsHydratedMediaLocalOnlyUnderTheirOwnType) {
    auto side = cases::sync::media_side();
    const auto m = media("bg", "case-1", "cap-1", "background", "image/jpeg");
    EXPECT_FALSE(side->is_cached(m));
    // Stored with a server id and still marked local-only, unlike the items uploaded() makes.
    ASSERT_TRUE(side->store("srv-1", m, "jpeg bytes"));
    EXPECT_TRUE(side->is_cached(m));
    EXPECT_TRUE(mc::is_local_only("bg"));
    // The .jpg comes from the content type image/jpeg, although the kind is background.
    EXPECT_TRUE(fs::exists(cache() / "bg.jpg"));
    EXPECT_EQ(mc::read_media("bg"), cases_test::bytes_of("jpeg bytes"));
}

TEST_F(MediaSide, TheSweepDeletesOnlyOldFilesTheCacheDoesNotKnow) {
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    uploaded(media("known", "case-1", "cap-1", "screenshot", "image/png"), "srv-1");
    // Both files are made as old as the orphans, so only the index entry can save them from the
    // sweep.
    fs::last_write_time(cache() / "known.png", hour_ago);
    fs::last_write_time(cache() / "known.json", hour_ago);
    struct File {
        const char* name;
        fs::file_time_type modified;
        bool kept;
    };
    const auto now = fs::file_time_type::clock::now();
    // An hour is old enough to delete and 60 seconds is not. A time ahead of the clock must count
    // as young rather than as a huge age.
    const File files[] = {
        {".tmp-99-x.png", hour_ago, false},                   // a stale temporary
        {"orphan.mp4", hour_ago, false},                      // data without its meta file
        {"young.png", now - std::chrono::seconds(60), true},  // possibly still being written
        {"future.png", now + std::chrono::hours(1), true},
    };
    for (const File& f : files) {
        cases_test::write_bytes(cache() / f.name, cases_test::bytes_of("x"));
        // The time is set after the write, since writing would make the file new again.
        fs::last_write_time(cache() / f.name, f.modified);
    }
    // The sweep must not go down into subfolders: this file is as old and unknown as the deleted
    // ones, yet stays.
    fs::create_directories(cache() / "sub");
    cases_test::write_bytes(cache() / "sub" / "old.png", cases_test::bytes_of("x"));
    fs::last_write_time(cache() / "sub" / "old.png", hour_ago);

    // The sweep works on the locked index, which tells it which files are known.
    auto index = mc::lock_index();
    ASSERT_TRUE(index);
    mc::sweep_folder(**index, UINT64_MAX);
    for (const File& f : files) EXPECT_EQ(fs::exists(cache() / f.name), f.kept) << f.name;
    EXPECT_TRUE(fs::exists(cache() / "known.png"));
    EXPECT_TRUE(fs::exists(cache() / "known.json"));
    EXPECT_TRUE(fs::exists(cache() / "sub" / "old.png"));
}

}  // namespace
