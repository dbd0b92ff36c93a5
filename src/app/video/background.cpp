/*
 * Keeps the background video's state consistent while a video is set, scrubbed and closed. The
 * extractor fills thumbnail slots under a mutex; the functions here read them under the same lock
 * and upload them on demand into a texture vector that shares the slot numbers. Starting an
 * extractor sizes that vector and closing the video empties it, so a slot number is meaningful
 * only for the extractor now installed.
 */
#include "app/video/background.hpp"

#include <fmt/format.h>

namespace canvas::video_background {

// The ids and the sent range describe the previous file, so they go with its path; the marks,
// player and thumbnails stay untouched.
void set_video_path(app::VideoBackground& bg, std::filesystem::path path) {
    bg.video_path = std::move(path);
    bg.whole_media_id.reset();
    bg.clip_media_id.reset();
    bg.clip_media_range.reset();
    bg.media_id.reset();
}

void close_video(app::VideoBackground& bg) {
    bg.active = false;
    bg.player.reset();
    bg.video_path.reset();
    bg.whole_media_id.reset();
    bg.clip_media_id.reset();
    bg.clip_media_range.reset();
    bg.media_id.reset();
    bg.clip_in.reset();
    bg.clip_out.reset();
    if (bg.extractor) stop_thumbnail_extractor(*bg.extractor);
    bg.extractor.reset();
    bg.thumb_textures.clear();
    bg.picture.reset();
}

void start_thumbnail_extractor(const std::filesystem::path& path, app::VideoBackground& bg, double frame_duration,
                               uint32_t frame_count) {
    auto fresh = std::make_unique<recording::ThumbnailExtractor>(path, frame_duration, frame_count);
    uint32_t slot_count = 0;
    {
        std::lock_guard lock(fresh->slots().mutex);
        slot_count = fresh->slots().slot_count;
    }
    // Drops the earlier extractor's textures too, which would otherwise be returned for the new
    // video's slots.
    bg.thumb_textures.assign(slot_count, std::nullopt);
    if (bg.extractor) stop_thumbnail_extractor(*bg.extractor);
    bg.extractor = std::move(fresh);
}

void stop_thumbnail_extractor(recording::ThumbnailExtractor& extractor) { extractor.stop(); }

std::optional<resources::TextureHandle> thumbnail_texture(app::VideoBackground& bg, uint32_t slot) {
    if (slot >= bg.thumb_textures.size() || !bg.extractor) return std::nullopt;
    // A texture made earlier is returned without taking the lock.
    if (bg.thumb_textures[slot]) return bg.thumb_textures[slot];
    recording::ThumbnailSlots& slots = bg.extractor->slots();
    std::lock_guard lock(slots.mutex);
    if (slot >= slots.slots.size() || !slots.slots[slot]) return std::nullopt;
    const recording::Thumbnail& t = *slots.slots[slot];
    resources::RgbaImage image{t.width, t.height, t.rgba};
    auto texture = resources::upload_texture(fmt::format("scrub-thumb-{}", slot), image);
    // A failed upload is not remembered, so the next call tries again.
    if (texture) bg.thumb_textures[slot] = texture;
    return texture;
}

std::optional<recording::Thumbnail> thumbnail_for_frame(app::VideoBackground& bg) {
    if (!bg.extractor) return std::nullopt;
    uint32_t frame = 0;
    if (bg.clip_in) {
        frame = *bg.clip_in;
    } else if (bg.clip_out) {
        frame = *bg.clip_out;
    } else if (bg.player) {
        // With 301 frames this picks frame 150; without marks or a player, frame 0 stays.
        frame = bg.player->frame_count() / 2;
    }
    recording::ThumbnailSlots& slots = bg.extractor->slots();
    std::lock_guard lock(slots.mutex);
    const auto slot = recording::slot_for_frame_locked(slots, frame);
    if (!slot) return std::nullopt;
    // The copy is complete before the lock is released.
    return *slots.slots[*slot];
}

}  // namespace canvas::video_background

namespace app {

std::string format_mm_ss(uint64_t seconds) { return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60); }

}  // namespace app
