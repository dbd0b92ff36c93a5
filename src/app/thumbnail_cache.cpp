/*
 * Finds and stores poster textures by media id, uploading the pixels of a clip at most once
 * successfully.
 */
#include "app/thumbnail_cache.hpp"

namespace app {

const resources::TextureHandle* ThumbnailCache::clip_poster(const std::string& media_id) const {
    // The pointer goes into a map node: later insertions leave it valid, clearing the cache does
    // not.
    auto it = clip_posters.find(media_id);
    return it == clip_posters.end() ? nullptr : &it->second;
}

void ThumbnailCache::store_clip_poster(const std::string& media_id, uint32_t width, uint32_t height,
                                       std::span<const uint8_t> rgba, const canvas_background::Uploader& upload) {
    // Checked first, so a repeated call copies no pixels.
    if (has_clip_poster(media_id) || !upload) return;
    resources::RgbaImage image{width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())};
    if (auto texture = upload("clip_poster_" + media_id, image)) clip_posters.emplace(media_id, std::move(*texture));
}

void clear_thumbnail_cache(ThumbnailCache& cache) { cache = ThumbnailCache{}; }

}  // namespace app
