#pragma once
// The numbers behind adding the background video to the open case: the upload size estimate
// that decides whether the size question is asked, and the whole frame rate and the length in
// milliseconds of what is added. Pure functions; the App supplies the player's facts.

#include <cstdint>
#include <optional>

#include "app/video/scrub_logic.hpp"

namespace app {

// Estimates strictly above this ask the user first (50 MiB).
inline constexpr uint64_t kUploadAskBytes = 52'428'800;

// The bytes the request will upload: the file's size for the whole video; for a segment the
// size × frames marked ÷ frames of the video (a frame count of 0 counts as 1), the product
// saturating, the quotient truncated.
[[nodiscard]] uint64_t upload_estimate(const VideoAddRequest& request, uint64_t file_size, uint32_t frame_count);

struct AddedTiming {
    uint32_t fps = 1;          // round(1 / frame duration), clamped to 1..1000
    uint32_t duration_ms = 0;  // the segment's or the whole video's length
};

// With the player's frame duration (none without a player: 1 s, 1 fps and a whole length of 0).
[[nodiscard]] AddedTiming added_timing(const VideoAddRequest& request, std::optional<double> frame_duration,
                                       uint32_t frame_count);

}  // namespace app
