// Freeing space in the local media cache: what is removed, what is always kept (screenshots,
// local-only items, the open case's media, media waiting for upload) and the result message.

#include <gtest/gtest.h>

#include <map>

#include "i18n/messages.hpp"
#include "ui/settings/media_cache.hpp"
#include "ui/settings/storage.hpp"

namespace ui {
namespace {

// An index in memory; a removal of an id in `undeletable` fails as an undeletable file does.
class FakeCache final : public MediaCacheStore {
public:
    bool visit(const std::function<void(const CacheItem&)>& fn) override {
        if (!available) return false;
        for (const auto& [id, item] : items) fn(item);
        return true;
    }
    CacheTotals totals() override {
        CacheTotals t;
        if (!available) return t;
        for (const auto& [id, item] : items) (item.kind == "video_clip" ? t.video : t.images) += item.size;
        return t;
    }
    std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>& pick) override {
        if (!available) return std::nullopt;
        uint64_t freed = 0;
        for (auto it = items.begin(); it != items.end();) {
            if (pick(it->second) && !undeletable.contains(it->first)) {
                freed += it->second.size;
                it = items.erase(it);
            } else {
                ++it;
            }
        }
        return freed;
    }
    std::vector<PendingUpload> pending_uploads() override { return pending; }
    void apply_cap_from_settings() override {}

    void add(std::string id, std::string kind, uint64_t size, bool local_only = false) {
        items[id] = CacheItem{id, std::move(kind), local_only, size};
    }

    bool available = true;
    std::map<std::string, CacheItem> items;
    MediaIds undeletable;
    std::vector<PendingUpload> pending;
};

TEST(FreeSpace, RemovesOnlyCloudCopiesThatAreNotInUse) {
    FakeCache cache;
    cache.add("shot", "screenshot", 1000);
    cache.add("clip-local", "video_clip", 2000, true);
    cache.add("bg", "background", 3'145'728);
    cache.add("clip", "video_clip", 4000);
    cache.add("open-bg", "background", 5000);      // the open case's backdrop
    cache.add("queued-clip", "video_clip", 6000);  // also waiting in the outbox
    cache.add("stuck", "background", 7000);        // its file cannot be deleted
    cache.add("odd", "thumbnail", 8000);
    cache.undeletable = {"stuck"};
    cache.pending = {{"queued-clip", 1024}, {"new-shot", std::nullopt}};

    const FreeSpaceOutcome out = free_space(cache, {"open-bg"});
    EXPECT_EQ(out.freed, 3'145'728u + 4000u);
    EXPECT_EQ(out.pending, 1024u);
    std::vector<std::string> left;
    for (const auto& [id, item] : cache.items) left.push_back(id);
    EXPECT_EQ(left, (std::vector<std::string>{"clip-local", "odd", "open-bg", "queued-clip", "shot", "stuck"}));

    // Everything removable is gone: a second run frees nothing.
    EXPECT_EQ(free_space(cache, {"open-bg"}).freed, 0u);
}

TEST(FreeSpace, NoIndexFreesNothingAndStillCountsThePending) {
    FakeCache cache;
    cache.available = false;
    cache.pending = {{"a", 2'097'152}};
    const FreeSpaceOutcome out = free_space(cache, {});
    EXPECT_EQ(out.freed, 0u);
    EXPECT_EQ(out.pending, 2'097'152u);
    EXPECT_EQ(cache_totals(cache).video, 0u);
}

TEST(FreeSpace, MessageNamesThePendingBytesEvenBelowATenth) {
    i18n::messages::set_locale("en");
    EXPECT_EQ(settings_storage::free_space_message({0, 0}),
              i18n::messages::tr_display("media-cache-freed", {{"mb", "0.0"}}));
    EXPECT_EQ(settings_storage::free_space_message({3'145'728, 1024}),
              i18n::messages::tr_display("media-cache-freed", {{"mb", "3.0"}}) + " " +
                  i18n::messages::tr_display("media-cache-kept-pending", {{"mb", "0.0"}}));
    // The figure keeps its decimal point in every language.
    i18n::messages::set_locale("pt_BR");
    EXPECT_NE(settings_storage::free_space_message({3'145'728, 0}).find("3.0"), std::string::npos);
    i18n::messages::set_locale("en");
}

}  // namespace
}  // namespace ui
