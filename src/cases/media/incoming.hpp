#pragma once
// Media ids a job of this process is storing now: taken when the job is made (on the UI thread,
// before its pictures are encoded, so before any frame can show the capture that names them) and
// dropped once they are in the media outbox or the media cache, or given up. A reader that finds
// such an id neither in the cache nor in the outbox knows it is on its way here: the cloud, which
// can only get it from here, is not asked for it.

#include <string>
#include <string_view>
#include <vector>

#include "util/process_hold.hpp"

namespace cases::media {

// Released (or dropped) once the media are stored or given up: no longer on their way.
using IncomingMedia = util::ProcessHold;

[[nodiscard]] IncomingMedia hold_incoming(std::vector<std::string> media_ids);

// Whether a job of this process is storing the media id now.
[[nodiscard]] bool media_incoming(std::string_view media_id);

}  // namespace cases::media
