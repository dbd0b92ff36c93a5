#pragma once
// Hands a case's local-only cached media to the media outbox when the case goes to the cloud:
// each cached file (already sealed) is copied into the outbox beside its MediaMeta, then its
// cache entry is removed. Blocking file work: worker threads only.

#include <cstdint>
#include <span>
#include <string>

namespace cases::media {

// Stages every local-only cache entry of these cases that carries a capture id; an entry whose
// copy fails stays in the cache and is not counted. The index is walked once for all the cases,
// so a push of every case after a large restore costs one pass, not one per case. How many were
// staged.
uint32_t stage_local_only_media(std::span<const std::string> case_client_uuids);

}  // namespace cases::media
