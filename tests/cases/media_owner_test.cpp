// A media id belongs to one case. When two cases name the same id (a package restored after
// another one used it), the stores hold the first case's item; the later case's look-ups must
// never take it: its picture reads as missing, or comes from the cloud for that case, and the
// first case's item stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cloud_fixture.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

cases::MediaMeta meta(const std::string& id, const std::string& case_id) {
    return {id, case_id, "cap-" + case_id, "background", "image/png", std::nullopt};
}

std::string stem(const std::string& id) { return cases::sync::record_file_id(id); }

// The places a case's item waits in: the cache, the outbox's top level, a pair folder as the
// screenshot save names it, and a pair folder of another name.
struct Place {
    const char* name;
    std::function<void(const cases::MediaMeta&, std::string_view bytes)> put;
};

std::vector<Place> places() {
    auto in_folder = [](std::function<fs::path(const std::string& id)> folder) {
        return [folder](const cases::MediaMeta& m, std::string_view bytes) {
            const fs::path f = folder(m.media_client_uuid);
            fs::create_directories(f);
            ASSERT_TRUE(outbox::stage(f, m, bytes_of(bytes)));
        };
    };
    return {
        {"media cache", [](const cases::MediaMeta& m, std::string_view bytes) { ASSERT_TRUE(mc::insert(m, bytes_of(bytes))); }},
        {"outbox", in_folder([](const std::string&) { return *outbox::dir(); })},
        {"pair folder", in_folder([](const std::string& id) { return *outbox::dir() / ("pair-shot-1." + stem(id)); })},
        {"pair folder named otherwise", in_folder([](const std::string& id) { return *outbox::dir() / ("pair-" + stem(id) + "-x"); })},
    };
}

using MediaOwner = cases_test::CloudTest;

// The later case gets nothing from the stores; once the server knows it, its own picture comes
// from the cloud, and the first case still reads its own.
TEST_F(MediaOwner, ACaseLoadsOnlyItsOwnPicture) {
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        const std::string id = util::new_uuid_v4();
        place.put(meta(id, "case-a"), "picture of A");
        auto load = [&](const char* case_id, std::optional<std::string> server_id) {
            return cases::media::load_media_bytes(server_id, std::string(case_id), id, "background");
        };

        EXPECT_EQ(load("case-a", std::nullopt), bytes_of("picture of A"));
        auto later = load("case-b", std::nullopt);
        ASSERT_FALSE(later);
        EXPECT_EQ(later.error(), "media not local and case not delivered yet");

        cloud_.put_media("srv-b", id, "picture of B");
        EXPECT_EQ(load("case-b", "srv-b"), bytes_of("picture of B"));
        EXPECT_EQ(load("case-b", "srv-b"), bytes_of("picture of B")) << "again, from wherever it was kept";
        EXPECT_EQ(load("case-a", std::nullopt), bytes_of("picture of A"));
        EXPECT_EQ(load("case-a", "srv-a"), bytes_of("picture of A"));
    }
}

// No store of the cache writes over an item another case holds under the same id; the case
// that holds it may store it again.
TEST_F(MediaOwner, TheCacheNeverStoresOverAnotherCasesItem) {
    const struct {
        const char* what;
        std::function<bool(const std::string& id)> store;
        bool stored;
    } rows[] = {
        {"download of another case",
         [](const std::string& id) {
             return mc::store_download(id, std::string("case-b"), "srv-b", "background", std::nullopt, bytes_of("B")).has_value();
         },
         false},
        {"download without a case",
         [](const std::string& id) {
             return mc::store_download(id, std::nullopt, "srv-b", "background", std::nullopt, bytes_of("B")).has_value();
         },
         false},
        {"local copy of another case", [](const std::string& id) { return mc::insert(meta(id, "case-b"), bytes_of("B")); }, false},
        {"staged download of another case", [](const std::string& id) { return mc::download_stage_path(id, "case-b").has_value(); },
         false},
        {"download of the same case",
         [](const std::string& id) {
             return mc::store_download(id, std::string("case-a"), "srv-a", "background", std::nullopt, bytes_of("A")).has_value();
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string id = util::new_uuid_v4();
        ASSERT_TRUE(mc::insert(meta(id, "case-a"), bytes_of("A")));
        EXPECT_EQ(row.store(id), row.stored);
        EXPECT_EQ(mc::read_media(id, "case-a"), bytes_of("A"));
        EXPECT_FALSE(mc::read_media(id, "case-b"));
    }
}

// A media id is made for one capture: a look-up on behalf of another capture of the same case
// finds nothing, wherever the item waits, unless the item records no capture (a downloaded copy).
TEST_F(MediaOwner, ACaptureLoadsOnlyItsOwnItem) {
    struct Holder {
        std::string name;
        std::function<void(const std::string& id)> put;
        bool records_capture;
    };
    std::vector<Holder> holders;
    for (const Place& place : places()) {
        holders.push_back({place.name, [put = place.put](const std::string& id) { put(meta(id, "case-a"), "picture of A"); }, true});
    }
    holders.push_back({"download in the cache",
                       [](const std::string& id) {
                           ASSERT_TRUE(mc::store_download(id, std::string("case-a"), "srv-a", "background", std::nullopt,
                                                          bytes_of("picture of A")));
                       },
                       false});
    holders.push_back({"outbox item without a capture",
                       [](const std::string& id) {
                           cases::MediaMeta m = meta(id, "case-a");
                           m.capture_client_uuid.clear();
                           ASSERT_TRUE(outbox::stage(*outbox::dir(), m, bytes_of("picture of A")));
                       },
                       false});
    // What a capture's look-up finds: the cache's item, else the outbox's.
    auto read_for = [](const std::string& id, const char* case_id, std::optional<std::string_view> capture) {
        if (auto b = mc::read_media(id, case_id, capture)) return b;
        return outbox::read_media(id, case_id, capture);
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        const std::string id = util::new_uuid_v4();
        holder.put(id);
        const struct {
            const char* what;
            const char* case_id;
            std::optional<std::string_view> capture;
            bool found;
        } rows[] = {
            {"its own capture", "case-a", "cap-case-a", true},
            {"its case, no capture named", "case-a", std::nullopt, true},
            {"another capture of its case", "case-a", "cap-other", !holder.records_capture},
            {"another case", "case-b", "cap-case-a", false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            EXPECT_EQ(read_for(id, row.case_id, row.capture),
                      row.found ? std::optional(bytes_of("picture of A")) : std::nullopt);
        }
    }
}

// One lookup serves a whole job: items at the top level and in pair folders of either name are
// found for their own case only, and an item without its data file is none.
TEST_F(MediaOwner, TheOutboxLookupFindsEachItemForItsOwnCase) {
    const fs::path dir = *outbox::dir();
    const fs::path pair = dir / "pair-p.q";
    const fs::path odd = dir / "pair-r-s";
    fs::create_directories(pair);
    fs::create_directories(odd);
    ASSERT_TRUE(outbox::stage(dir, meta("t", "case-a"), bytes_of("T")));
    ASSERT_TRUE(outbox::stage(pair, meta("p", "case-a"), bytes_of("P")));
    ASSERT_TRUE(outbox::stage(pair, meta("q", "case-b"), bytes_of("Q")));
    ASSERT_TRUE(outbox::stage(odd, meta("r", "case-a"), bytes_of("R")));
    ASSERT_TRUE(outbox::stage(dir, meta("gone", "case-a"), bytes_of("G")));
    fs::remove(dir / "gone.png");

    const outbox::ItemLookup lookup(dir);
    const auto listed = outbox::read_all(dir);
    ASSERT_TRUE(listed);
    const struct {
        const char* id;
        const char* owner;
        std::optional<fs::path> data;
    } rows[] = {
        {"t", "case-a", dir / "t.png"},   {"p", "case-a", pair / "p.png"}, {"q", "case-b", pair / "q.png"},
        {"r", "case-a", odd / "r.png"},   {"t", "case-b", std::nullopt},   {"q", "case-a", std::nullopt},
        {"gone", "case-a", std::nullopt}, {"none", "case-a", std::nullopt}, {"", "case-a", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.id) + " for " + row.owner);
        const auto found = lookup.find(row.id, row.owner);
        EXPECT_EQ(found ? std::optional(found->data_path) : std::nullopt, row.data);
        EXPECT_EQ(outbox::find_pending_media(row.id, row.owner), row.data);
        // As many as a full listing of the folder finds.
        const auto of_id = [&](const outbox::MediaOutboxItem& item) { return item.meta.media_client_uuid == row.id; };
        EXPECT_EQ(lookup.items(row.id).size(), static_cast<size_t>(std::ranges::count_if(*listed, of_id)));
    }
}

}  // namespace
