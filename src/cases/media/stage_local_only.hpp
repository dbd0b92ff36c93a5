#pragma once
// Hands a case's local-only cached media to the media outbox when the case goes to the cloud:
// each cached file (already sealed) is copied into the outbox beside its MediaMeta, then its
// cache entry is removed. Blocking file work: worker threads only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "cases/media/outbox.hpp"
#include "cases/sync/media_side.hpp"

namespace cases::media {

// Stages the media of cases batch after batch (a push hands over its cases a page at a time).
// Every batch is checked against one look-up of what the outbox holds (media_outbox::HeldMedia),
// made at the first batch that has media to stage: the outbox folder is listed once for all of
// them, so placing M items costs O(M) reads of it and not one listing per batch or per item.
class LocalOnlyStager {
public:
    // Stages every local-only cache entry of these cases that carries a capture id (of a case
    // `picks` names, only the entries it names); an entry whose copy fails stays in the cache and
    // is not counted. The index is walked once for all the cases, so a push of every case after a
    // large restore costs one pass per batch, not one per case. How many were staged.
    uint32_t stage(std::span<const std::string> case_client_uuids, const sync::MediaSide::MediaPicks& picks = {});

private:
    std::optional<std::filesystem::path> folder_;
    std::optional<media_outbox::HeldMedia> held_;
};

}  // namespace cases::media
