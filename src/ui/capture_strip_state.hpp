#pragma once
// The capture strip's record: the column at the right edge of the window that lists the open
// case's captures and clips as tiles. It keeps, by media id, what the strip knows of each
// capture picture: the thumbnail made of it, the load that runs for it, and why a load failed.
// One record lives as long as the window; opening another case or beginning a new one clears
// it (clear_thumbnail_cache).
//
// Pictures are loaded one at a time on a "capture-thumb-load" thread that also decodes and
// shrinks them, so the frame only uploads small textures. A load that fails is tried again
// after a pause: 2.5 s when the cloud answered, else a pause that doubles from 1 s to 30 s
// (the cloud is unreachable, or the case has not reached the cloud and the picture is not on
// this computer yet). A picture that loads but does not decode is not loaded again until it is
// stored anew (media_saved).

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "ui/backdrop_decode.hpp"
#include "util/background_job.hpp"
#include "util/retry_backoff.hpp"

namespace ui::capture_strip {

using Clock = std::chrono::steady_clock;

// What a load hands back: the thumbnail picture, or nothing when the bytes are no picture the
// strip shows (damaged, another format, or larger than a texture may be). A failed load is the
// Result's error.
using LoadedThumb = std::optional<resources::RgbaImage>;

struct CaptureStripState {
    // The x coordinate (points) of the strip's left edge when it was laid out expanded in the
    // last call of show; the frame keeps its own overlays left of it.
    std::optional<float> strip_left;
    // The strip was laid out in its last frame; a screen grab waits until it is gone.
    bool shown = false;

    // The one load in flight and the media id it loads; whether the case had a server id then.
    std::optional<util::BackgroundJob<util::Result<LoadedThumb>>> loader;
    std::string loader_media_id;
    bool loader_had_server_id = false;

    // Thumbnails made and not yet uploaded as textures.
    std::map<std::string, resources::RgbaImage> loaded_images;
    // Thumbnail textures, "cap_thumb_" followed by the media id.
    std::map<std::string, resources::TextureHandle> thumbnails;
    // Media loaded or being loaded; not loaded again while present.
    std::set<std::string> requested;
    // Media whose bytes did not decode; they stay requested until stored anew.
    std::set<std::string> undecodable;
    // Clip posters by media id, "clip_poster_" followed by the media id; the video playback
    // stores them, the strip only draws them.
    std::map<std::string, resources::TextureHandle> clip_posters;
    // While the cloud is unreachable: the clips found on this computer (cache or outbox, true);
    // one not found is looked up again next frame (the published views it reads may lag).
    std::map<std::string, bool> clip_local;
    // Media whose last load failed while the cloud was unreachable.
    std::set<std::string> offline_unavailable;
    // Earliest next load of a media item after a failed load, and the doubling pauses.
    std::map<std::string, Clock::time_point> retry_at;
    std::map<std::string, util::RetryBackoff> backoff;

    // The largest texture side; larger pictures are refused before they are decoded.
    std::uint32_t max_texture_side = canvas_background::kDefaultMaxTextureSide;

    // A save job stored `media_id` on this computer: it is loaded afresh (a failure remembered
    // for older bytes no longer holds), at once.
    void media_saved(const std::string& media_id);
};

// Empties every map and set (the clip posters too) and drops the load in flight, whose result
// is then discarded; the texture limit is kept.
void clear_thumbnail_cache(CaptureStripState& state);

}  // namespace ui::capture_strip
