#pragma once
// What the Data section of the settings window needs of the local media cache and the media
// outbox: the usage figures, freeing space, and applying a new video cap. The cache itself
// belongs to the cloud sync; it is reached through MediaCacheStore, so the section works (and is
// tested) with a fake. The program binds cloud_media_cache(); no_media_cache() has no index and
// nothing waiting for upload.
//
// Freeing space removes the local copies of cached video clips and backgrounds that also exist
// in the cloud. It never removes a screenshot, a local-only item, media of the case open in the
// window, or media still waiting in the outbox for upload.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

using MediaIds = std::set<std::string, std::less<>>;

// One entry of the media-cache index as the settings window sees it.
struct CacheItem {
    std::string media_id;
    std::string kind;         // "screenshot", "background", "video_clip"
    bool local_only = false;  // no copy in the cloud
    uint64_t size = 0;        // bytes the index records for its file
};

// One item of the media outbox waiting for upload.
struct PendingUpload {
    std::string media_id;
    std::optional<uint64_t> size;  // of its data file; none when it could not be read
};

// The usage line: video clips and everything else, in bytes.
struct CacheTotals {
    uint64_t video = 0;
    uint64_t images = 0;
};

class MediaCacheStore {
public:
    virtual ~MediaCacheStore() = default;
    // Calls `visit` for every entry; false (and no call) when no index is available. Called
    // every frame: it never waits for a lock that file work may hold (the program's store reads
    // the view the cache publishes, which may lag a moment behind the index).
    virtual bool visit(const std::function<void(const CacheItem&)>& visit) = 0;
    // The usage line's totals, read every frame without going through the entries (the
    // program's store takes the totals its published view was counted with); both 0 when no
    // index is available.
    [[nodiscard]] virtual CacheTotals totals() = 0;
    // In one hold of the index lock: removes every entry `pick` chooses and returns the bytes
    // the removals freed (an entry whose file could not be deleted stays and frees nothing);
    // none when no index is available.
    virtual std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>& pick) = 0;
    // The media outbox; empty when it cannot be read.
    virtual std::vector<PendingUpload> pending_uploads() = 0;
    // Evicts cached video clips down to the cap the process-wide settings hold.
    virtual void apply_cap_from_settings() = 0;
};

// No index, an empty outbox.
[[nodiscard]] std::shared_ptr<MediaCacheStore> no_media_cache();
// The program's media cache index and media outbox.
[[nodiscard]] std::shared_ptr<MediaCacheStore> cloud_media_cache();

// The usage line, read every frame (MediaCacheStore::totals).
[[nodiscard]] CacheTotals cache_totals(MediaCacheStore& store);
// The arguments of "media-cache-usage": video in 2^30 bytes with one decimal, images in whole
// 2^20 bytes, both with a decimal point in every language.
[[nodiscard]] std::string usage_video_gb(uint64_t bytes);
[[nodiscard]] std::string usage_images_mb(uint64_t bytes);

// Whether freeing space may remove `item`: a video clip or background with a cloud copy that
// is neither in `in_use` nor waiting for upload.
[[nodiscard]] bool removable(const CacheItem& item, const MediaIds& in_use);

struct FreeSpaceOutcome {
    uint64_t freed = 0;    // bytes
    uint64_t pending = 0;  // bytes of the media outbox's data files
};

// The free-space action (slow: it deletes files; run it on a worker). The outbox is read
// first, so that what waits for upload is kept along with `open_case_media`.
[[nodiscard]] FreeSpaceOutcome free_space(MediaCacheStore& store, const MediaIds& open_case_media);

// Bytes / 2^20 with one decimal and a decimal point: "12.3", "0.0".
[[nodiscard]] std::string megabytes_text(uint64_t bytes);

}  // namespace ui
