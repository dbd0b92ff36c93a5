#include "cases/sync/media_send_queue.hpp"

#include <algorithm>
#include <utility>

#include "cases/sync/delivered.hpp"

namespace cases::sync {

namespace index = media_outbox::index;

MediaSendQueue::MediaSendQueue(std::filesystem::path folder, const std::unordered_set<std::string>& waiting)
    : folder_(std::move(folder)) {
    // The version first: a change made while the map is read shows at the next look.
    map_version_ = delivered_map_version();
    delivered_ = delivered_external_ids(waiting);
    std::vector<std::string> cases;
    cases.reserve(delivered_.size());
    for (const auto& [case_id, server_id] : delivered_) {
        cases.push_back(case_id);
        queued_cases_.insert(case_id);
    }
    // Asked right after the pass's first question, which listed the folder unless its time was
    // settled: the pass lists it once.
    items_ = index::items_of(folder_, cases, index::Trust::Unchanged);
}

std::optional<MediaSendQueue::Item> MediaSendQueue::next() {
    follow_map();
    if (next_ == items_.size()) return std::nullopt;
    reached_ = items_[next_++];
    return reached_;
}

void MediaSendQueue::sent() { follow_map(); }

std::optional<std::string> MediaSendQueue::server_id(const std::string& case_client_uuid) const {
    const auto it = delivered_.find(case_client_uuid);
    if (it == delivered_.end()) return std::nullopt;
    return it->second;
}

void MediaSendQueue::follow_map() {
    const uint64_t version = delivered_map_version();
    if (version == map_version_ && !unplaced_) return;
    if (version != map_version_) {
        map_version_ = version;
        delivered_ = delivered_external_ids(*index::cases_with_media(folder_));
    }
    unplaced_ = false;
    std::vector<std::string> newly;
    for (const auto& [case_id, server_id] : delivered_) {
        if (!queued_cases_.contains(case_id)) newly.push_back(case_id);
    }
    if (newly.empty()) return;
    // Places from one listing only compare with places from the same listing: the items still to
    // come, the one reached and the new ones are placed again together.
    const std::unordered_set<std::string> new_cases(newly.begin(), newly.end());
    std::unordered_set<std::string> to_come;  // meta paths
    std::vector<std::string> cases = newly;
    for (size_t i = next_; i < items_.size(); ++i) {
        to_come.insert(items_[i].meta_path.string());
        cases.push_back(items_[i].case_client_uuid);
    }
    if (reached_) cases.push_back(reached_->case_client_uuid);
    std::vector<Item> listed = index::items_of(folder_, cases);
    auto after = listed.begin();
    if (reached_) {
        after = std::ranges::find(listed, reached_->meta_path, &Item::meta_path);
        // The item reached is gone (sent), and with it where the new items stand: they are placed
        // after the next item reached that is still there.
        if (after == listed.end()) {
            unplaced_ = true;
            return;
        }
        ++after;
    }
    std::vector<Item> rest;
    for (auto it = after; it != listed.end(); ++it) {
        if (to_come.contains(it->meta_path.string()) || new_cases.contains(it->case_client_uuid)) {
            rest.push_back(std::move(*it));
        }
    }
    queued_cases_.insert(newly.begin(), newly.end());
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(next_), items_.end());
    items_.insert(items_.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
}

}  // namespace cases::sync
