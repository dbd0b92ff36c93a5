#pragma once
// Loading the capture strip's thumbnails. The scheduling step runs on the UI thread for each
// capture tile in order and starts at most one load at a time; the load runs on a
// "capture-thumb-load" thread: the picture's bytes from the media cache, then the media outbox,
// then the cloud (once the server knows the case), its size read from the header and checked
// against the texture limit, then decoded and shrunk to fit 200 × 200. The frame takes the
// result at its start and uploads the small picture as a texture when the tile is drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ui/backdrop_media.hpp"
#include "ui/canvas_background.hpp"
#include "ui/capture_strip_state.hpp"

namespace ui::capture_strip {

inline constexpr std::uint32_t kThumbSide = 200;
// The pause after a load that failed while the cloud answered.
inline constexpr std::chrono::milliseconds kRetryAfterError{2500};
// The media kind recorded with a downloaded capture picture.
inline constexpr const char* kThumbKind = "screenshot";

// The open case as the loader needs it.
struct LoadCase {
    std::string case_client_uuid;
    std::optional<std::string> server_id;  // once the server has acknowledged the case
};

// The thumbnail of encoded picture bytes (PNG or JPEG); nothing when they do not decode or a
// side exceeds `max_side` (checked from the header, before decoding).
[[nodiscard]] LoadedThumb thumbnail_of(std::span<const std::uint8_t> bytes, std::uint32_t max_side);

// The loader thread's work for one media id.
[[nodiscard]] util::Result<LoadedThumb> load_thumbnail(const canvas_background::MediaSource& media,
                                                       const std::string& media_id, const LoadCase& open_case,
                                                       std::uint32_t max_side);

// Takes the finished load, if any: a thumbnail is kept for upload, undecodable bytes are
// remembered, a failure sets the next attempt's time (see capture_strip_state.hpp).
// `cloud_unreachable`: a network failure happened less than 120 s ago.
void take_load_result(CaptureStripState& state, Clock::time_point now, bool cloud_unreachable);

// The scheduling step for one capture picture. Returns the time of a retry that waits, so the
// frame loop wakes up then.
std::optional<Clock::time_point> schedule_load(CaptureStripState& state, const std::string& media_id,
                                               const LoadCase& open_case,
                                               const std::shared_ptr<const canvas_background::MediaSource>& media,
                                               Clock::time_point now);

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
