#include "cases/media/incoming.hpp"

#include <utility>

namespace cases::media {
namespace {

// Never destroyed: a detached job may release its hold while the process ends.
util::ProcessHolds& incoming() {
    static auto* ids = new util::ProcessHolds;
    return *ids;
}

}  // namespace

IncomingMedia hold_incoming(std::vector<std::string> media_ids) {
    return IncomingMedia(incoming(), std::move(media_ids));
}

bool media_incoming(std::string_view media_id) { return incoming().contains(media_id); }

}  // namespace cases::media
