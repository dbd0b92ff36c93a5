// The media cache and the media outbox records: day of last use, the local-only mark, the video
// cap, the content type of downloaded media, and the records' JSON forms.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = cases::media_cache;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

class MediaCache : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        mc::reset_index_for_tests();
    }
    void TearDown() override {
        mc::reset_index_for_tests();
        CloudTest::TearDown();
    }
    fs::path folder() const { return config_dir() / mc::kDirName; }

    // A cached item written straight into the folder, as an earlier run left it.
    void put_item(const std::string& id, const std::string& kind, uint32_t day, bool local_only, size_t size) {
        fs::create_directories(folder());
        mc::CacheMeta m;
        m.media_client_uuid = id;
        m.case_client_uuid = "case-1";
        m.kind = kind;
        m.content_type = kind == "video_clip" ? "video/mp4" : "image/png";
        m.last_access_epoch_day = day;
        m.local_only = local_only;
        ASSERT_TRUE(util::write_file_atomic(folder() / (id + ".json"), m.to_json(), 0600));
        ASSERT_TRUE(util::write_file_atomic(folder() / (id + "." + (kind == "video_clip" ? "mp4" : "png")),
                                            std::string(size, 'x'), 0600));
    }
};

TEST_F(MediaCache, ALookupStampsTheDayOnceAndRewritesTheMetaFile) {
    put_item("old", "background", 3, false, 10);
    ASSERT_TRUE(mc::lookup_path("old"));
    const auto meta = mc::CacheMeta::from_json(*util::read_file(folder() / "old.json", 4096));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->last_access_epoch_day, mc::today_epoch_day());
}

// An entry whose data file went away while the index was loaded (its meta file stays) holds
// nothing: every look-up finds nothing and forgets it, and the stores put a copy in its place,
// also one for another case.
TEST_F(MediaCache, AnEntryWhoseFileWentAwayIsNotThere) {
    using Lookup = std::function<bool(const std::string& id)>;
    const std::pair<const char*, Lookup> lookups[] = {
        {"is_cached", [](const std::string& id) { return mc::is_cached(id); }},
        {"lookup_path", [](const std::string& id) { return mc::lookup_path(id).has_value(); }},
        {"lookup_path for its case", [](const std::string& id) { return mc::lookup_path(id, "case-1").has_value(); }},
        {"read_media", [](const std::string& id) { return mc::read_media(id).has_value(); }},
        {"read_media for its capture",
         [](const std::string& id) { return mc::read_media(id, "case-1", "cap-1").has_value(); }},
    };
    const auto png = bytes_of("\x89PNG\r\n\x1a\nagain");
    int n = 0;
    for (const auto& [name, finds] : lookups) {
        SCOPED_TRACE(name);
        const std::string id = "gone-" + std::to_string(++n);
        ASSERT_TRUE(mc::insert({id, "case-1", "cap-1", "background", "image/png", std::nullopt}, bytes_of("first")));
        ASSERT_TRUE(finds(id));
        ASSERT_TRUE(mc::published_view() && mc::published_view()->contains(id));
        fs::remove(folder() / (id + ".png"));

        EXPECT_FALSE(finds(id));
        EXPECT_FALSE(mc::published_view()->contains(id)) << "the index still lists it";
        EXPECT_FALSE(mc::is_cached(id));
        EXPECT_TRUE(fs::exists(folder() / (id + ".json"))) << "the meta file is the start-up sweep's";
        // A download for another case may now take the media id.
        ASSERT_TRUE(mc::store_download(id, std::string("case-2"), "srv-2", "background", std::nullopt, png));
        EXPECT_EQ(mc::read_media(id, "case-2"), png);
        EXPECT_FALSE(mc::read_media(id, "case-1"));
    }
}

// The frame's usage line reads the totals while an import changes thousands of entries: a
// thread stopped in the middle of a change (here, held inside one) must not hold up the frame.
TEST_F(MediaCache, TheFramesTotalsAnswerWhileAChangeOfTheEntriesIsUnderWay) {
    put_item("clip", "video_clip", 3, false, 100);
    put_item("shot", "background", 3, false, 10);
    {
        auto index = mc::lock_index();
        ASSERT_TRUE(index);
        ASSERT_TRUE(mc::published_view());
        bool answered = false;
        std::future<mc::CacheView::Totals> totals;  // outlives the change: a waiting read ends after it
        (void)(*index)->update("shot", [&](mc::CacheEntry& e) {
            e.size = 30;
            totals = std::async(std::launch::async, [] { return mc::published_view()->totals(); });
            answered = totals.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            if (answered) {
                const auto t = totals.get();
                EXPECT_EQ(t.video, 100u);
                EXPECT_EQ(t.other, 10u);
            }
        });
        EXPECT_TRUE(answered) << "the totals waited for the change to end";
    }
    const auto totals = mc::published_view()->totals();
    EXPECT_EQ(totals.video, 100u);
    EXPECT_EQ(totals.other, 30u);
}

TEST_F(MediaCache, InsertedMediaIsLocalOnlyAndDownloadedMediaIsNot) {
    cases::MediaMeta m{"ins-1", "case-1", "cap-1", "screenshot", "image/png", std::nullopt};
    ASSERT_TRUE(mc::insert(m, bytes_of("\x89PNG\r\n\x1a\nrest")));
    EXPECT_TRUE(mc::is_local_only("ins-1"));
    ASSERT_TRUE(mc::store_download("dl-1", std::string("case-1"), "srv-1", "screenshot", std::nullopt,
                                   bytes_of("\x89PNG\r\n\x1a\nrest")));
    EXPECT_TRUE(mc::is_cached("dl-1"));
    EXPECT_FALSE(mc::is_local_only("dl-1"));
    EXPECT_EQ(mc::read_media("ins-1"), bytes_of("\x89PNG\r\n\x1a\nrest"));
    // The empty media id names no file and is refused.
    EXPECT_FALSE(mc::insert({"", "case-1", "cap-1", "screenshot", "image/png", std::nullopt}, bytes_of("x")));
}

// Media ids that differ only in characters a file name cannot hold, or that are too long for
// one, are separate items in the cache and in the outbox: none replaces another's entry or
// bytes, also once the cache's index is loaded again from its folder.
TEST_F(MediaCache, IdsThatShareNoFileNameKeepTheirOwnItems) {
    const std::string long_id(300, 'M');
    const std::pair<std::string, std::string> items[] = {{"M", "\x89PNG\r\n\x1a\none"},
                                                         {"M.", "\x89PNG\r\n\x1a\ntwo"},
                                                         {" / ", "\x89PNG\r\n\x1a\nthree"},
                                                         {long_id, "\x89PNG\r\n\x1a\nfour"},
                                                         {long_id + ".", "\x89PNG\r\n\x1a\nfive"}};
    const fs::path outbox = *cases::media_outbox::dir();
    for (const auto& [id, bytes] : items) {
        ASSERT_TRUE(mc::store_download(id, std::string("case-1"), "srv-1", "background", std::nullopt, bytes_of(bytes)))
            << id;
        ASSERT_TRUE(cases::media_outbox::stage(outbox, {id, "case-1", "cap-1", "background", "image/png", std::nullopt},
                                               bytes_of(bytes)))
            << id;
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as stored" : "index loaded again");
        for (const auto& [id, bytes] : items) {
            EXPECT_EQ(mc::read_media(id), bytes_of(bytes)) << id;
            EXPECT_EQ(cases::media_outbox::read_media(id), bytes_of(bytes)) << id;
        }
        mc::reset_index_for_tests();
    }
}

TEST_F(MediaCache, ADownloadedItemKeepsTheContentTypeOfItsBytes) {
    struct Case {
        const char* kind;
        std::string bytes;
        const char* type;
        const char* file;
    };
    const Case cases_[] = {
        {"background", std::string("\xff\xd8\xff\xe0jfif", 8), "image/jpeg", "bg.jpg"},
        {"screenshot", std::string("\x89PNG\r\n\x1a\n", 8), "image/png", "bg.png"},
        {"video_clip", "ftypisom", "video/mp4", "bg.mp4"},
    };
    for (const Case& c : cases_) {
        SCOPED_TRACE(c.type);
        auto path = mc::store_download("bg", std::nullopt, "srv-1", c.kind, std::nullopt, bytes_of(c.bytes));
        ASSERT_TRUE(path);
        EXPECT_EQ(path->filename(), c.file);
        auto index = mc::lock_index();
        EXPECT_EQ((*index)->entries.at("bg").content_type(), c.type);
    }
}

TEST_F(MediaCache, TheVideoCapEvictsTheOldestCloudClipsAndKeepsLocalOnlyOnes) {
    put_item("day1", "video_clip", 1, false, 100);
    put_item("day2", "video_clip", 2, false, 100);
    put_item("local", "video_clip", 0, true, 500);
    put_item("image", "background", 0, false, 500);
    settings::update([](settings::Settings& s) { s.video_cache_cap_bytes = 250; });

    // The new clip (its sealed size is 145 bytes) is kept; 345 > 250 evicts day1 only.
    ASSERT_TRUE(mc::store_download("new", std::nullopt, "srv-1", "video_clip", 1000, std::vector<uint8_t>(100, 1)));
    EXPECT_FALSE(mc::is_cached("day1"));
    EXPECT_FALSE(fs::exists(folder() / "day1.mp4"));
    EXPECT_FALSE(fs::exists(folder() / "day1.json"));
    for (const char* kept : {"day2", "local", "image", "new"}) EXPECT_TRUE(mc::is_cached(kept)) << kept;

    // A cap of 0 evicts every other cloud clip, never the one just stored.
    settings::update([](settings::Settings& s) { s.video_cache_cap_bytes = 0; });
    ASSERT_TRUE(mc::store_download("newer", std::nullopt, "srv-1", "video_clip", 1000, std::vector<uint8_t>(10, 1)));
    EXPECT_FALSE(mc::is_cached("day2"));
    EXPECT_FALSE(mc::is_cached("new"));
    for (const char* kept : {"local", "image", "newer"}) EXPECT_TRUE(mc::is_cached(kept)) << kept;
    settings::update([](settings::Settings& s) { s.video_cache_cap_bytes = settings::Settings::defaults().video_cache_cap_bytes; });
}

TEST_F(MediaCache, TheIndexLoadsUnderTheRecordedIdAndSkipsBrokenFiles) {
    put_item("a", "background", 5, false, 10);
    // Its meta file names another id: indexed under that id, data looked for under "a".
    fs::create_directories(folder());
    mc::CacheMeta m;
    m.media_client_uuid = "other";
    m.kind = "background";
    m.content_type = "image/png";
    ASSERT_TRUE(util::write_file_atomic(folder() / "b.json", m.to_json(), 0600));  // no b.png
    ASSERT_TRUE(util::write_file_atomic(folder() / "c.json", "{broken", 0600));
    ASSERT_TRUE(util::write_file_atomic(folder() / "a.json.tmp", "{}", 0600));
    auto index = mc::lock_index();
    ASSERT_TRUE(index);
    EXPECT_EQ((*index)->entries.size(), 1u);
    EXPECT_TRUE((*index)->entries.contains("a"));
}

TEST(MediaRecords, JsonFormsReadBackAndRefuseWhatTheyMust) {
    cases::MediaMeta m{"m", "c", "cap", "video_clip", "video/mp4", std::nullopt};
    EXPECT_EQ(cases::MediaMeta::to_json(m),
              R"({"media_client_uuid":"m","case_client_uuid":"c","capture_client_uuid":"cap","kind":"video_clip","content_type":"video/mp4","duration_ms":null})");
    EXPECT_EQ(cases::MediaMeta::from_json(cases::MediaMeta::to_json(m)), m);
    EXPECT_FALSE(cases::MediaMeta::from_json(R"({"media_client_uuid":"m","media_client_uuid":"m"})"));
    EXPECT_FALSE(cases::MediaMeta::from_json(
        R"({"media_client_uuid":"m","case_client_uuid":"c","capture_client_uuid":"cap","kind":"k","content_type":"t","duration_ms":4294967296})"));
    EXPECT_EQ(cases::media_extension("image/gif"), "bin");
    EXPECT_EQ(cases::media_extension("IMAGE/PNG"), "bin");

    mc::CacheMeta c;
    c.media_client_uuid = "m";
    c.kind = "screenshot";
    c.content_type = "image/png";
    c.last_access_epoch_day = 7;
    EXPECT_EQ(c.to_json(),
              R"({"media_client_uuid":"m","case_client_uuid":null,"case_external_id":null,"capture_client_uuid":null,"kind":"screenshot","content_type":"image/png","duration_ms":null,"last_access_epoch_day":7,"local_only":false})");
    EXPECT_EQ(mc::CacheMeta::from_json(c.to_json()), c);
    auto arr = mc::CacheMeta::from_json(R"(["m",null,null,null,"screenshot","image/png",null,7,false])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(*arr, c);
    auto no_day = mc::CacheMeta::from_json(R"({"media_client_uuid":"m","kind":"k","content_type":"t"})");
    ASSERT_TRUE(no_day);
    EXPECT_EQ(no_day->last_access_epoch_day, 0u);
}

// Null stands for "absent" in the optional texts and the duration only; the day and the flag
// always carry a value, in either form.
TEST(MediaRecords, CacheMetaTakesNullOnlyWhereAValueMayBeAbsent) {
    const std::string head = R"({"media_client_uuid":"m","kind":"k","content_type":"t",)";
    const struct {
        std::string text;
        bool reads;
    } cases[] = {
        {head + R"("case_client_uuid":null,"case_external_id":null,"capture_client_uuid":null,"duration_ms":null})", true},
        {head + R"("last_access_epoch_day":null})", false},
        {head + R"("local_only":null})", false},
        {R"(["m",null,null,null,"k","t",null,null,false])", false},
        {R"(["m",null,null,null,"k","t",null,7,null])", false},
        {R"({"media_client_uuid":null,"kind":"k","content_type":"t"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mc::CacheMeta::from_json(c.text).has_value(), c.reads) << c.text;
}

TEST_F(MediaCache, TheOutboxListsItemsWithDataAndRemovesPairsWithTheirLastItem) {
    auto dir = cases::media_outbox::dir();
    ASSERT_TRUE(dir);
    const fs::path pair = *dir / "pair-a-b";
    fs::create_directories(pair);
    cases::MediaMeta a{"a", "case-1", "cap", "screenshot", "image/png", std::nullopt};
    cases::MediaMeta b{"b", "case-1", "cap", "background", "image/jpeg", std::nullopt};
    cases::MediaMeta top{"t/{1}", "case-2", "cap", "background", "image/gif", std::nullopt};
    ASSERT_TRUE(cases::media_outbox::stage(pair, a, bytes_of("A")));
    ASSERT_TRUE(cases::media_outbox::stage(pair, b, bytes_of("B")));
    ASSERT_TRUE(cases::media_outbox::stage(*dir, top, bytes_of("T")));
    ASSERT_TRUE(util::write_file_atomic(*dir / "orphan.json", cases::MediaMeta::to_json(a), 0600));  // no data
    fs::create_directories(*dir / ".pair-staging-x");
    ASSERT_TRUE(cases::media_outbox::stage(*dir / ".pair-staging-x", a, bytes_of("A")));

    auto items = cases::media_outbox::read_all(*dir);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].meta, top);  // top level first
    EXPECT_EQ((*items)[0].data_path.filename(), "t~2F~7B1~7D.bin");
    EXPECT_TRUE(cases::media_outbox::has_media_for("case-2"));
    EXPECT_FALSE(cases::media_outbox::has_media_for("t/{1}"));
    EXPECT_EQ(cases::media_outbox::read_media("b"), bytes_of("B"));

    for (const auto& item : *items) {
        if (item.meta.media_client_uuid == "a") cases::media_outbox::remove_item(item.meta_path, item.data_path);
    }
    EXPECT_TRUE(fs::exists(pair));
    for (const auto& item : *items) {
        if (item.meta.media_client_uuid == "b") cases::media_outbox::remove_item(item.meta_path, item.data_path);
    }
    EXPECT_FALSE(fs::exists(pair));
    EXPECT_EQ(cases::media_outbox::pending_count(), 1u);
}

// A media id belongs to one case: an outbox item held for another case, at the top level or in a
// pair folder, is never written over, neither at the top level nor into a pair being assembled;
// the same case may write its item again.
TEST_F(MediaCache, TheOutboxNeverWritesOverAnotherCasesItem) {
    const cases::MediaMeta mine{"m-1", "case-a", "cap-a", "screenshot", "image/png", std::nullopt};
    cases::MediaMeta theirs = mine;
    theirs.case_client_uuid = "case-b";
    theirs.capture_client_uuid = "cap-b";
    for (const char* holder : {"", "pair-m-1.bg-1"}) {
        SCOPED_TRACE(holder);
        auto dir = cases::media_outbox::dir();
        ASSERT_TRUE(dir);
        fs::remove_all(*dir);
        dir = cases::media_outbox::dir();
        fs::create_directories(*dir / holder);
        ASSERT_TRUE(cases::media_outbox::stage(*dir / holder, mine, bytes_of("A")));
        for (const fs::path& target : {*dir, *dir / ".pair-staging-m-1.bg-2"}) {
            fs::create_directories(target);
            auto st = cases::media_outbox::stage(target, theirs, bytes_of("B"));
            ASSERT_FALSE(st) << target;
            EXPECT_NE(st.error().find("belongs to another case"), std::string::npos) << st.error();
        }
        EXPECT_EQ(cases::media_outbox::read_media("m-1"), bytes_of("A"));
        ASSERT_TRUE(cases::media_outbox::stage(*dir / holder, mine, bytes_of("A again")));
        EXPECT_EQ(cases::media_outbox::read_media("m-1"), bytes_of("A again"));
    }
}

}  // namespace
