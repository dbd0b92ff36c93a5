// The settings window's view of the program's media cache and media outbox.

#include <filesystem>

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "ui/settings/media_cache.hpp"

namespace ui {

namespace {

// Copies the entry into the window's own item type; `e.local_only` is a plain member here, while
// the kind comes from a call and is copied into a string.
CacheItem item_of(const std::string& id, const cases::media_cache::CacheEntry& e) {
    return CacheItem{id, std::string(e.kind()), e.local_only, e.size};
}

class CloudMediaCache final : public MediaCacheStore {
public:
    // The view, not the index lock: the settings window reads this every frame, and the lock
    // may be held for a long copy or the first load of the folder.
    bool visit(const std::function<void(const CacheItem&)>& visit) override {
        auto view = cases::media_cache::published_view();
        // False means that no view has been published, which a caller can tell from an empty
        // cache: that one returns true without a single call of `visit`.
        if (!view) return false;
        view->visit([&](std::string_view id, const cases::media_cache::CacheView::Item& item) {
            visit(CacheItem{std::string(id), std::string(item.kind), item.local_only, item.size});
        });
        return true;
    }

    CacheTotals totals() override {
        auto view = cases::media_cache::published_view();
        if (!view) return {};
        const auto t = view->totals();
        return {t.video, t.other};
    }

    std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>& pick) override {
        // The lock is held from the choice to the last removal, and `pick` runs under it, so it
        // should be quick.
        auto index = cases::media_cache::lock_index();
        if (!index) return std::nullopt;
        // The ids are copied out first, so that no removal touches the map while the loop above
        // walks it.
        std::vector<std::string> chosen;
        for (const auto& [id, e] : (*index)->entries) {
            if (pick(item_of(id, e))) chosen.push_back(id);
        }
        uint64_t freed = 0;
        for (const auto& id : chosen) {
            // An entry that cannot be removed adds nothing and does not stop the rest; 0 is thus a
            // valid result, while nullopt means the index was not obtained.
            if (auto r = cases::media_cache::remove_entry(**index, id)) freed += r->freed;
        }
        return freed;
    }

    std::vector<PendingUpload> pending_uploads() override {
        std::vector<PendingUpload> out;
        auto folder = cases::media_outbox::dir();
        if (!folder) return out;
        auto items = cases::media_outbox::read_all(*folder);
        if (!items) return out;
        for (const auto& item : *items) {
            std::error_code ec;
            const uint64_t size = std::filesystem::file_size(item.data_path, ec);
            // On an error `size` holds no usable figure, so the upload is still listed but without
            // a size.
            out.push_back({item.meta.media_client_uuid, ec ? std::nullopt : std::optional<uint64_t>(size)});
        }
        return out;
    }

    void apply_cap_from_settings() override { cases::media_cache::apply_video_cap(); }
};

}  // namespace

std::shared_ptr<MediaCacheStore> cloud_media_cache() { return std::make_shared<CloudMediaCache>(); }

}  // namespace ui
