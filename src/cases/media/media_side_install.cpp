/*
 * Fills a table of callbacks and hands it to the sync engine, so that its workers reach the
 * outbox, the cache and the cloud download through it. An item fetched by the download callback
 * comes back as a string, which the store callback views as bytes and inserts into the cache. The
 * callbacks keep no state here, except that each local-only stage owns a stager.
 */
#include "cases/media/media_side_install.hpp"

#include "cases/crypto/data_key.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/stage_local_only.hpp"
#include "cases/sync/media_side.hpp"
#include "settings/store.hpp"

namespace cases::media {
namespace {

// A missing outbox folder and a failed read both give an empty list, so callers cannot tell them
// from an empty outbox.
std::vector<MediaMeta> queued_items() {
    std::vector<MediaMeta> out;
    auto folder = media_outbox::dir();
    if (!folder) return out;
    auto items = media_outbox::read_all(*folder);
    if (!items) return out;
    out.reserve(items->size());
    for (auto& item : *items) out.push_back(std::move(item.meta));
    return out;
}

util::Result<std::string> download(std::string_view case_external_id, const MediaMeta& m) {
    // Untracked, so a background fetch neither moves the clip dialog's progress nor obeys its
    // cancel flag.
    auto bytes = api::download_media(case_external_id, m.media_client_uuid, false);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return std::string(bytes->begin(), bytes->end());
}

// Media fetched for a copy kept on this computer only: the cache keeps it local-only, under the
// type the case records for it.
util::Status store(std::string_view, const MediaMeta& m, std::string bytes) {
    const crypto::ByteView view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!media_cache::insert(m, view)) return util::fail("media cache store failed");
    return {};
}

void cache_housekeeping() {
    // Without the data key the cache's files cannot be told apart from what a restored key
    // would open again: nothing is deleted.
    if (crypto::data_key().state == crypto::DataKeyState::Unavailable) return;
    const uint64_t cap = settings::read([](const settings::Settings& s) { return s.video_cache_cap_bytes; });
    // The index stays held until the sweep returns; when it cannot be had, this pass deletes
    // nothing.
    if (auto index = media_cache::lock_index()) media_cache::sweep_folder(**index, cap);
}

}  // namespace

void install_media_side() {
    sync::MediaSide side;
    side.queued_items = queued_items;
    side.has_media_for = media_outbox::has_media_for;
    side.cases_with_media = [] { return media_outbox::cases_with_media(); };
    side.is_cached = [](const MediaMeta& m) { return media_cache::is_cached(m.media_client_uuid); };
    side.download = download;
    side.store = store;
    side.mark_cases_local_only = media_cache::mark_cases_local_only;
    side.unmark_cases_local_only = media_cache::unmark_cases_local_only;
    side.local_only_stage = [] {
        // Each call makes a fresh stager. The shared pointer keeps it alive as long as the
        // returned callable, and copies of that callable stage through the same one.
        return sync::MediaSide::LocalOnlyStage(
            [stager = std::make_shared<LocalOnlyStager>()](std::span<const std::string> cases,
                                                           const sync::MediaSide::MediaPicks& picks) {
                return stager->stage(cases, picks);
            });
    };
    side.cache_housekeeping = cache_housekeeping;
    sync::set_media_side(std::move(side));
}

}  // namespace cases::media
