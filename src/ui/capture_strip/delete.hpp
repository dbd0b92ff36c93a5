#pragma once
// What deleting a capture or clip from the strip does to the stores on disk: each of its media
// leaves the media outbox (a pending upload is dropped) and the media cache, and a media
// tombstone queues its deletion in the cloud; a capture also leaves the case's queued upload
// record. No ImGui here: the strip's frame step calls these after the layout.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace ui::capture_strip {

// For each media id in order: removes its queued outbox items and its cache entry, then writes
// its tombstone (with the case's server id when the server knows the case). Every step is
// tried for every id; the result is the first tombstone that could not be written, since
// without it the cloud copy would stay.
[[nodiscard]] util::Status forget_strip_media(const std::vector<std::string>& media_ids,
                                              const std::string& case_client_uuid,
                                              const std::optional<std::string>& case_server_id);

// Removes the capture from the case's queued upload record in "cases-outbox", under the
// outbox folder's lock so that a save merging into the same record, or the drain deleting it
// once sent, never interleaves with the rewrite. True when the record was rewritten; false when
// there is no record, it does not open, or it does not list the capture (nothing written).
[[nodiscard]] util::Result<bool> remove_queued_capture(std::string_view case_client_uuid,
                                                       std::string_view capture_uuid);

}  // namespace ui::capture_strip
