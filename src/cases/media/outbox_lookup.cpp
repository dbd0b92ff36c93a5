// Looking items of the media outbox up by media id without listing the whole folder each time.

#include "cases/media/outbox.hpp"

#include <atomic>

#include "cases/media/sealed_media.hpp"
#include "cases/sync/outbox_files.hpp"

namespace cases::media_outbox {
namespace {

namespace fs = std::filesystem;

// Sealed media fit in the largest clip we store.
constexpr uint64_t kMaxMediaBytes = 4ull << 30;

constexpr std::string_view kPairPrefix = "pair-";

std::atomic<uint64_t> listings{0};

// The two stems a pair folder's name is made of, "pair-<stem>.<stem>"; nothing for other names.
std::optional<std::pair<std::string_view, std::string_view>> pair_stems(std::string_view name) {
    if (!name.starts_with(kPairPrefix)) return std::nullopt;
    name.remove_prefix(kPairPrefix.size());
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ||
        name.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

ItemLookup::ItemLookup(fs::path root) : root_(std::move(root)) {}

uint64_t pair_folder_listings() { return listings.load(); }

void ItemLookup::list_pairs() const {
    listed_ = true;
    listings.fetch_add(1);
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPairPrefix)) continue;
        if (const auto stems = pair_stems(name)) {
            pairs_[std::string(stems->first)].push_back(it->path());
            if (stems->second != stems->first) pairs_[std::string(stems->second)].push_back(it->path());
            continue;
        }
        for (fs::directory_iterator in(it->path(), sec), in_end; !sec && in != in_end; in.increment(sec)) {
            if (auto item = read_item(in->path())) others_.push_back(std::move(*item));
        }
    }
}

std::vector<MediaOutboxItem> ItemLookup::items(std::string_view media_id) const {
    std::vector<MediaOutboxItem> out;
    const std::string stem = sync::record_file_id(media_id);
    if (stem.empty()) return out;
    auto take = [&](const fs::path& meta_path) {
        if (auto item = read_item(meta_path); item && item->meta.media_client_uuid == media_id) {
            out.push_back(std::move(*item));
        }
    };
    take(root_ / (stem + ".json"));
    if (!listed_) list_pairs();
    if (auto it = pairs_.find(stem); it != pairs_.end()) {
        for (const fs::path& pair : it->second) take(pair / (stem + ".json"));
    }
    for (const MediaOutboxItem& item : others_) {
        if (item.meta.media_client_uuid == media_id) out.push_back(item);
    }
    return out;
}

bool belongs_to(const MediaMeta& item, std::string_view case_client_uuid,
                std::optional<std::string_view> capture_client_uuid) {
    return item.case_client_uuid == case_client_uuid &&
           (!capture_client_uuid || item.capture_client_uuid.empty() || item.capture_client_uuid == *capture_client_uuid);
}

std::optional<MediaOutboxItem> ItemLookup::find(std::string_view media_id, std::string_view case_client_uuid,
                                                std::optional<std::string_view> capture_client_uuid) const {
    // The top-level file answers most look-ups without listing the pair folders.
    const std::string stem = sync::record_file_id(media_id);
    if (stem.empty()) return std::nullopt;
    if (auto top = read_item(root_ / (stem + ".json"));
        top && top->meta.media_client_uuid == media_id && belongs_to(top->meta, case_client_uuid, capture_client_uuid)) {
        return top;
    }
    for (MediaOutboxItem& item : items(media_id)) {
        if (belongs_to(item.meta, case_client_uuid, capture_client_uuid)) return std::move(item);
    }
    return std::nullopt;
}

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

std::optional<fs::path> find_pending_media(std::string_view media_id, std::string_view case_client_uuid,
                                           std::optional<std::string_view> capture_client_uuid) {
    auto folder = dir();
    if (!folder) return std::nullopt;
    auto item = ItemLookup(*folder).find(media_id, case_client_uuid, capture_client_uuid);
    if (!item) return std::nullopt;
    return std::move(item->data_path);
}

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
