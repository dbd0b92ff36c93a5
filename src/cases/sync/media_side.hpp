#pragma once
// What the sync engine's workers need of the media side (media outbox, media cache, media
// download, media drain), as one set of calls installed by the media side. Until it is
// installed the calls behave as if no media existed: nothing queued or cached, nothing to
// drain, mark or stage, and a download or store fails.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace cases::sync {

struct MediaSide {
    // Every readable item of the media outbox (top level and pair folders); empty on failure.
    std::function<std::vector<MediaMeta>()> queued_items;
    // Whether the media outbox holds an item of the case.
    std::function<bool(std::string_view case_client_uuid)> has_media_for;
    // The cases that have an item in the media outbox, each once (what queued_items tells of
    // them, without reading every item's record again; a set shared until the outbox changes).
    std::function<std::shared_ptr<const std::unordered_set<std::string>>()> cases_with_media;
    // Whether the media cache holds the item.
    std::function<bool(const MediaMeta&)> is_cached;
    // The item's bytes from the cloud (its case known by the server id).
    std::function<util::Result<std::string>(std::string_view case_external_id, const MediaMeta&)> download;
    // Keeps downloaded bytes in the media cache.
    std::function<util::Status(std::string_view case_external_id, const MediaMeta&, std::string bytes)> store;
    // Marks the cached media of these cases (each by client id, then server id) local-only, in one
    // pass over the cache; how many.
    std::function<uint32_t(std::span<const std::pair<std::string, std::string>> cases)> mark_cases_local_only;
    // The reverse, for cases that are synced again (their cloud copies kept after all); how many.
    std::function<uint32_t(std::span<const std::pair<std::string, std::string>> cases)> unmark_cases_local_only;
    // Of some cases, the only media to stage (case client uuid -> media client uuids): those the
    // cloud lacks of a case whose other media it holds already.
    using MediaPicks = std::map<std::string, std::set<std::string>>;
    // Moves the local-only cached media of these cases into the media outbox, for a case `picks`
    // names only the media it names; how many were staged.
    using LocalOnlyStage = std::function<uint32_t(std::span<const std::string> case_client_uuids, const MediaPicks& picks)>;
    // A stage for one push, which hands it its cases a page at a time: the calls of one stage share
    // one look-up of what the media outbox holds, so a push lists the outbox folder once, not once
    // per page.
    std::function<LocalOnlyStage()> local_only_stage;
    // The start-up sweep of the cache folder: stray files, the cap on video clips.
    std::function<void()> cache_housekeeping;
};

// The calls in force, every one of them set (defaults for those the media side left empty).
[[nodiscard]] std::shared_ptr<const MediaSide> media_side();
void set_media_side(MediaSide side);

}  // namespace cases::sync
