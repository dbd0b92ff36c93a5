/*
 * Carries a capture picture from its stored bytes to a texture in three steps that hand over
 * through CaptureStripState. schedule_load fills the single loader slot, take_load_result empties
 * it into loaded_images or books a retry, and thumbnail uploads the picture and moves it on to
 * thumbnails. The job works on copies and a shared media source and does not touch the state, so
 * the maps need no lock. A finished job keeps its slot, and so blocks the next load, until
 * take_load_result polls it or a reset drops it.
 */
#include "ui/capture_strip_loader.hpp"

#include "resources/image_fit.hpp"

namespace ui::capture_strip {

void CaptureStripState::media_saved(const std::string& media_id) {
    // The running load may have read the older bytes; dropping it keeps that picture from arriving
    // after the entries below are erased.
    if (loader && loader_media_id == media_id) loader.reset();
    // With the id gone from requested and retry_at, the next schedule_load passes both of its
    // early returns; without a backoff entry the pauses start again at the shortest.
    requested.erase(media_id);
    undecodable.erase(media_id);
    offline_unavailable.erase(media_id);
    retry_at.erase(media_id);
    backoff.erase(media_id);
    loaded_images.erase(media_id);
    thumbnails.erase(media_id);
}

void clear_thumbnail_cache(CaptureStripState& state) {
    const std::uint32_t side = state.max_texture_side;
    state = CaptureStripState{};
    state.max_texture_side = side;
}

LoadedThumb thumbnail_of(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    auto image = canvas_background::decode_image(bytes, max_side);
    if (!image) return std::nullopt;
    return resources::shrink_to_fit(*image, kThumbSide);
}

util::Result<LoadedThumb> load_thumbnail(const canvas_background::MediaSource& media, const std::string& media_id,
                                         const LoadCase& open_case, std::uint32_t max_side) {
    auto bytes = media.load_media_bytes(media_id, open_case.case_client_uuid, open_case.server_id, kThumbKind);
    // A failed read travels as the error and is retried, while bytes that do not decode become an
    // empty thumbnail inside a successful Result and are not.
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return thumbnail_of(*bytes, max_side);
}

void take_load_result(CaptureStripState& s, Clock::time_point now, bool cloud_unreachable) {
    if (!s.loader) return;
    auto result = s.loader->poll();
    if (!result) return;
    const std::string id = std::exchange(s.loader_media_id, {});
    const bool had_server_id = s.loader_had_server_id;
    s.loader.reset();
    // The value is nested three deep: *result tells whether the load succeeded, **result whether
    // it gave a picture, and ***result is the picture itself.
    if (*result) {
        s.offline_unavailable.erase(id);
        s.retry_at.erase(id);
        s.backoff.erase(id);
        if (**result) {
            s.loaded_images.insert_or_assign(id, std::move(***result));
        } else {
            // Loaded but no picture: loading it again would give the same bytes.
            s.undecodable.insert(id);
        }
        util::request_repaint();
        return;
    }
    // After a success the id stays in requested; it leaves here so that schedule_load can start it
    // again once retry_at has passed.
    s.requested.erase(id);
    if (cloud_unreachable || !had_server_id) {
        // Unreachable, or not on this computer while the server does not know the case yet:
        // nothing changes soon, so the pauses grow.
        if (cloud_unreachable) s.offline_unavailable.insert(id);
        const double pause = s.backoff[id].failed();
        s.retry_at[id] = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pause));
    } else {
        s.offline_unavailable.erase(id);
        // The backoff entry is left as it is, so a later failure while unreachable goes on from
        // the pause already reached.
        s.retry_at[id] = now + kRetryAfterError;
    }
}

std::optional<Clock::time_point> schedule_load(CaptureStripState& s, const std::string& media_id,
                                               const LoadCase& open_case,
                                               const std::shared_ptr<const canvas_background::MediaSource>& media,
                                               Clock::time_point now) {
    if (s.requested.contains(media_id)) return std::nullopt;
    if (auto it = s.retry_at.find(media_id); it != s.retry_at.end()) {
        // The caller gets the due time to wake up for: a load that failed at 10 s with the 2.5 s
        // pause returns 12.5 s until then.
        if (now < it->second) return it->second;
        if (s.loader) return std::nullopt;
        s.retry_at.erase(it);
    }
    if (s.loader || !media) return std::nullopt;
    // The id and the server flag describe this job to take_load_result, which sees nothing else
    // about where the result came from.
    s.requested.insert(media_id);
    s.loader_media_id = media_id;
    s.loader_had_server_id = open_case.server_id.has_value();
    s.loader = util::BackgroundJob<util::Result<LoadedThumb>>::start(
        "capture-thumb-load", [media, media_id, open_case, side = s.max_texture_side]() {
            return load_thumbnail(*media, media_id, open_case, side);
        });
    return std::nullopt;
}

std::optional<resources::TextureHandle> thumbnail(CaptureStripState& s, const std::string& media_id,
                                                  const canvas_background::Uploader& upload) {
    if (auto it = s.thumbnails.find(media_id); it != s.thumbnails.end()) return it->second;
    auto image = s.loaded_images.find(media_id);
    if (image == s.loaded_images.end() || !upload) return std::nullopt;
    auto texture = upload("cap_thumb_" + media_id, image->second);
    // A failed upload leaves the picture in loaded_images, so the next call tries again without a
    // new load.
    if (!texture) return std::nullopt;
    s.thumbnails.insert_or_assign(media_id, *texture);
    s.loaded_images.erase(image);
    return texture;
}

void store_clip_poster(CaptureStripState& s, const std::string& media_id, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, const canvas_background::Uploader& upload) {
    // Checked before the pixels are copied, because callers may offer the same poster again.
    if (s.clip_posters.contains(media_id) || !upload) return;
    const resources::RgbaImage image{width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
    if (auto texture = upload("clip_poster_" + media_id, image)) s.clip_posters.emplace(media_id, std::move(*texture));
}

}  // namespace ui::capture_strip
