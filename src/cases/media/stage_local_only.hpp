#pragma once
// Hands a case's local-only cached media to the media outbox when the case goes to the cloud:
// each cached file (already sealed) is copied into the outbox beside its MediaMeta, then its
// cache entry is removed. Blocking file work: worker threads only.

#include <cstdint>
#include <string_view>

namespace cases::media {

// Stages every local-only cache entry of the case that carries a capture id; an entry whose copy
// fails stays in the cache and is not counted. How many were staged.
uint32_t stage_local_only_media(std::string_view case_client_uuid);

}  // namespace cases::media
