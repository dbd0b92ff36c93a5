#pragma once
// Loading the capture strip's thumbnails (see state.hpp). While the tiles on
// screen are laid out, each one without a thumbnail adds its picture to the frame's load plan;
// the plan then becomes the loader's queue. The worker reads the picture's bytes from the media
// cache, then the media outbox, then the cloud (once the server knows the case and while the
// cloud gate is open), reads its size from the header and checks it against the texture limit,
// then decodes it and shrinks it to fit 200 × 200. The frame takes the results at its start and
// uploads the small picture as a texture when the tile is drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/backdrop/canvas_background.hpp"
#include "ui/backdrop/media.hpp"
#include "ui/capture_strip/state.hpp"

namespace ui::capture_strip {

inline constexpr std::uint32_t kThumbSide = 200;
// The pause after a load that failed while the cloud answered.
inline constexpr std::chrono::milliseconds kRetryAfterError{2500};
// The media kind recorded with a downloaded capture picture.
inline constexpr const char* kThumbKind = "screenshot";

// The thumbnail of encoded picture bytes (PNG or JPEG); nothing when they do not decode or a
// side exceeds `max_side` (checked from the header, before decoding).
[[nodiscard]] LoadedThumb thumbnail_of(std::span<const std::uint8_t> bytes, std::uint32_t max_side);

// The worker's work for one media id.
[[nodiscard]] util::Result<LoadedThumb> load_thumbnail(const canvas_background::MediaSource& media,
                                                       const std::string& media_id, const LoadCase& open_case,
                                                       std::uint32_t max_side);

// What the frame knows of the cloud when it takes the results.
struct CloudNews {
    // The cloud is out of reach (StripInputs::cloud_unreachable).
    bool unreachable = false;
    // cases::sync::cloud_retry_mark(): it moves when the cloud is worth trying again.
    std::uint64_t retry_mark = 0;
};

// Opens the gate when the retry mark moved since it closed, then takes the finished loads: a
// thumbnail is kept for upload, undecodable bytes are remembered, a failure closes the gate,
// parks the picture or sets its next attempt's time (see state.hpp).
void take_load_results(CaptureStripState& state, Clock::time_point now, const CloudNews& cloud);

// The loads of one frame, collected while the tiles on screen are laid out.
struct LoadPlan {
    LoadCase open_case;
    Clock::time_point now;
    std::vector<LoadRequest> wanted;
    std::optional<Clock::time_point> wake_at;  // a wait that ends later: the frame wakes then
};

// The scheduling step for one capture picture on screen.
void plan_load(CaptureStripState& state, LoadPlan& plan, const std::string& media_id);

// Hands the plan to the loader (the probe in flight stays in it even off screen). Without a
// media source nothing is loaded.
void submit_plan(CaptureStripState& state, LoadPlan& plan,
                 const std::shared_ptr<const canvas_background::MediaSource>& media);

// The thumbnail texture of a capture picture, uploading its loaded picture on first use
// ("cap_thumb_" followed by the media id). Nothing while none is loaded or the upload fails.
[[nodiscard]] std::optional<resources::TextureHandle> thumbnail(CaptureStripState& state, const std::string& media_id,
                                                                const canvas_background::Uploader& upload);

// Uploads the straight RGBA pixels as the poster of a clip of the case ("clip_poster_" followed
// by the media id) unless it has one already; nothing when the upload fails (the next frame
// tries again). A poster stays until the strip's cache is cleared with the case.
void store_clip_poster(CaptureStripState& s, const std::string& media_id, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, const canvas_background::Uploader& upload);

}  // namespace ui::capture_strip
