// Looking items of the media outbox up by media id without listing the whole folder each time.

#include "cases/media/outbox.hpp"

#include "cases/media/outbox_index.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/outbox_files.hpp"

namespace cases::media_outbox {
namespace {

namespace fs = std::filesystem;

// Sealed media fit in the largest clip we store.
constexpr uint64_t kMaxMediaBytes = 4ull << 30;

}  // namespace

ItemLookup::ItemLookup(fs::path root) : root_(std::move(root)) {}

uint64_t pair_folder_listings() { return index::root_listings(); }

// The listing of pair folders is fetched at the first call and kept in pairs_, so later calls on
// the same lookup reuse it. When none can be had the result is empty, and the next call asks
// again. Folders filed under the stem come first, then all those in others.
std::vector<fs::path> ItemLookup::pair_candidates(const std::string& stem) const {
    if (!pairs_) pairs_ = index::pair_folders(root_);
    std::vector<fs::path> out;
    if (!pairs_) return out;
    if (auto it = pairs_->by_stem.find(stem); it != pairs_->by_stem.end()) {
        for (const std::string& name : it->second) out.push_back(root_ / name);
    }
    // Writers name an item's meta file after its stem in any folder.
    for (const std::string& name : pairs_->others) out.push_back(root_ / name);
    return out;
}

// Collects every copy held under the id, whichever case it belongs to. The top-level file comes
// before the pair folders, an order find_item() relies on when it takes the front.
std::vector<MediaOutboxItem> ItemLookup::items(std::string_view media_id) const {
    std::vector<MediaOutboxItem> out;
    const std::string stem = sync::record_file_id(media_id);
    // Without this an id that yields no file name would probe for a file called just ".json".
    if (stem.empty()) return out;
    const std::string meta_name = stem + ".json";
    auto take = [&](const fs::path& meta_path) {
        // The id inside the meta file decides; a matching file name alone is not enough.
        if (auto item = read_item(meta_path); item && item->meta.media_client_uuid == media_id) {
            out.push_back(std::move(*item));
        }
    };
    take(root_ / meta_name);
    for (const fs::path& pair : pair_candidates(stem)) take(pair / meta_name);
    return out;
}

// The capture is compared only when the caller passes one and the item has one. Asked for capture
// c1, an item under c1 or under no capture passes and one under c2 fails; with no capture asked
// for, all three pass.
bool belongs_to(const MediaMeta& item, std::string_view case_client_uuid,
                std::optional<std::string_view> capture_client_uuid) {
    return item.case_client_uuid == case_client_uuid &&
           (!capture_client_uuid || item.capture_client_uuid.empty() || item.capture_client_uuid == *capture_client_uuid);
}

// Stops at the first copy that also passes belongs_to(). A top-level file of another case does not
// end the search: the pair folders are still tried.
std::optional<MediaOutboxItem> ItemLookup::find(std::string_view media_id, std::string_view case_client_uuid,
                                                std::optional<std::string_view> capture_client_uuid) const {
    const std::string stem = sync::record_file_id(media_id);
    if (stem.empty()) return std::nullopt;
    const std::string meta_name = stem + ".json";
    auto take = [&](const fs::path& meta_path) -> std::optional<MediaOutboxItem> {
        auto item = read_item(meta_path);
        if (item && item->meta.media_client_uuid == media_id && belongs_to(item->meta, case_client_uuid, capture_client_uuid)) {
            return item;
        }
        return std::nullopt;
    };
    // The top-level file answers most look-ups; the pair folders' names come without a listing
    // unless the folder changed.
    if (auto top = take(root_ / meta_name)) return top;
    for (const fs::path& pair : pair_candidates(stem)) {
        if (auto item = take(pair / meta_name)) return item;
    }
    return std::nullopt;
}

// Passes when nothing is held under the id or when each copy is of the same case; a single copy of
// another case refuses. items_ lives as long as this object, so its pair listing is shared between
// checks while the meta files are read anew.
util::Status HeldMedia::check(const MediaMeta& meta) const {
    for (const MediaOutboxItem& item : items_.items(meta.media_client_uuid)) {
        if (item.meta.case_client_uuid != meta.case_client_uuid) {
            return util::fail("media {} belongs to another case", meta.media_client_uuid);
        }
    }
    return {};
}

std::optional<fs::path> find_item(const fs::path& folder, std::string_view media_id) {
    auto items = ItemLookup(folder).items(media_id);
    if (items.empty()) return std::nullopt;
    return std::move(items.front().data_path);
}

std::optional<fs::path> find_pending_media(std::string_view media_id) {
    auto folder = dir();
    if (!folder) return std::nullopt;
    return find_item(*folder, media_id);
}

// A missing outbox folder and a missing item both come back as nothing.
std::optional<fs::path> find_pending_media(std::string_view media_id, std::string_view case_client_uuid,
                                           std::optional<std::string_view> capture_client_uuid) {
    auto folder = dir();
    if (!folder) return std::nullopt;
    auto item = ItemLookup(*folder).find(media_id, case_client_uuid, capture_client_uuid);
    if (!item) return std::nullopt;
    return std::move(item->data_path);
}

// Nothing can mean no item, no key, a failed read or a plaintext above 4 GiB; the caller cannot
// tell which.
std::optional<crypto::Bytes> read_media(std::string_view media_id) {
    auto path = find_pending_media(media_id);
    if (!path) return std::nullopt;
    return media::read_sealed_media(*path, kMaxMediaBytes);
}

std::optional<crypto::Bytes> read_media(std::string_view media_id, std::string_view case_client_uuid,
                                        std::optional<std::string_view> capture_client_uuid) {
    auto path = find_pending_media(media_id, case_client_uuid, capture_client_uuid);
    if (!path) return std::nullopt;
    return media::read_sealed_media(*path, kMaxMediaBytes);
}

}  // namespace cases::media_outbox
