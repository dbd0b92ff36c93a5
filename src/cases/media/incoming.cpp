#include "cases/media/incoming.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace cases::media {
namespace {

// Each id with the number of holds on it. Never destroyed: a detached job may release its hold
// while the process ends.
struct Incoming {
    std::mutex mutex;
    std::unordered_map<std::string, size_t> ids;
};

Incoming& incoming() {
    static auto* i = new Incoming;
    return *i;
}

}  // namespace

IncomingMedia::IncomingMedia(std::vector<std::string> media_ids) : ids_(std::move(media_ids)) {
    Incoming& in = incoming();
    std::lock_guard lock(in.mutex);
    for (const std::string& id : ids_) ++in.ids[id];
}

IncomingMedia& IncomingMedia::operator=(IncomingMedia&& o) noexcept {
    if (this != &o) {
        release();
        ids_ = std::exchange(o.ids_, {});
    }
    return *this;
}

void IncomingMedia::release() {
    if (ids_.empty()) return;
    Incoming& in = incoming();
    std::lock_guard lock(in.mutex);
    for (const std::string& id : ids_) {
        const auto it = in.ids.find(id);
        if (it != in.ids.end() && --it->second == 0) in.ids.erase(it);
    }
    ids_.clear();
}

bool media_incoming(std::string_view media_id) {
    Incoming& in = incoming();
    std::lock_guard lock(in.mutex);
    return in.ids.contains(std::string(media_id));
}

}  // namespace cases::media
