/*
 * Formats the cache figures and frees space through whatever MediaCacheStore it is given.
 * free_space collects the ids that must stay, then lets the store apply removable to its entries;
 * the store from no_media_cache reports no index, so nothing is freed there.
 */
#include "ui/settings/media_cache.hpp"

#include <fmt/format.h>

#include "util/saturate.hpp"

namespace ui {

namespace {

// Nothing to show or free.
class NoMediaCache final : public MediaCacheStore {
public:
    bool visit(const std::function<void(const CacheItem&)>&) override { return false; }
    CacheTotals totals() override { return {}; }
    std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>&) override { return std::nullopt; }
    std::vector<PendingUpload> pending_uploads() override { return {}; }
    void apply_cap_from_settings() override {}
};

}  // namespace

std::shared_ptr<MediaCacheStore> no_media_cache() { return std::make_shared<NoMediaCache>(); }

CacheTotals cache_totals(MediaCacheStore& store) { return store.totals(); }

std::string usage_video_gb(uint64_t bytes) {
    return fmt::format("{:.1f}", static_cast<double>(bytes) / 1073741824.0);
}

// The shift rounds down: 1048575 bytes show as 0.
std::string usage_images_mb(uint64_t bytes) { return fmt::format("{}", bytes >> 20); }

std::string megabytes_text(uint64_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0); }

bool removable(const CacheItem& item, const MediaIds& in_use) {
    // Kinds are allowed by name, so a screenshot or an unknown kind stays.
    if (item.kind != "video_clip" && item.kind != "background") return false;
    if (item.local_only) return false;
    return !in_use.contains(item.media_id);
}

FreeSpaceOutcome free_space(MediaCacheStore& store, const MediaIds& open_case_media) {
    FreeSpaceOutcome out;
    MediaIds keep = open_case_media;
    for (const PendingUpload& p : store.pending_uploads()) {
        keep.insert(p.media_id);
        // An item of unknown size still has its id kept; it only adds nothing to the pending
        // bytes.
        if (p.size) out.pending = util::saturating_add(out.pending, *p.size);
    }
    out.freed = store.remove_if([&](const CacheItem& item) { return removable(item, keep); }).value_or(0);
    return out;
}

}  // namespace ui
