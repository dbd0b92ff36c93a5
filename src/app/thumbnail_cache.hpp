#pragma once
// The per-case thumbnails the capture strip shows. The clip posters are kept here: for each clip
// of the case that played as the video background, a still of it (the thumbnail nearest to its
// in point, else its out point, else its middle) as the texture "clip_poster_" + media id. A
// poster, once stored, stays until the cache is cleared with the case. UI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "resources/texture.hpp"
#include "ui/canvas_background.hpp"

namespace app {

struct ThumbnailCache {
    std::map<std::string, resources::TextureHandle, std::less<>> clip_posters;  // by media id

    [[nodiscard]] bool has_clip_poster(const std::string& media_id) const { return clip_posters.contains(media_id); }
    // The poster of a clip of the case, when one was stored.
    [[nodiscard]] const resources::TextureHandle* clip_poster(const std::string& media_id) const;
    // Uploads the straight RGBA pixels as the clip's poster unless it has one already; nothing
    // when the upload fails (the next frame tries again).
    void store_clip_poster(const std::string& media_id, uint32_t width, uint32_t height,
                           std::span<const uint8_t> rgba, const canvas_background::Uploader& upload);
};

// Empties the cache (the textures are released with it): a new or another case is open.
void clear_thumbnail_cache(ThumbnailCache& cache);

}  // namespace app
