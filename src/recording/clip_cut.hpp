#pragma once
// Cutting a marked range of frames out of a recorded video into a new MP4, without decoding:
// the compressed samples of the first video stream are copied as they are (durations,
// composition offsets and key flags unchanged), the clip keeps the source track's timescale
// and its first sample starts at time 0.
//
// The clip begins with the last key sample at or before the first sample whose decode time is
// at or after the in point (so it may start a little early), and ends with the last sample
// whose decode time is at or before the out point. Reading starts at a key sample found by a
// seek and stops at the first sample past the out point.

#include <cstdint>
#include <filesystem>

#include "util/result.hpp"

namespace recording {

struct ClipRange {
    uint32_t in_frame = 0;   // first marked frame, 0-based
    uint32_t out_frame = 0;  // last marked frame, included
    // Frames per second to use when the file's boxes give no frame duration (0 counts as 1).
    uint32_t fps = 1;
};

// Track ticks of a time: round(seconds × timescale), halves away from zero; at or below 0 gives
// 0, beyond the u64 range saturates, NaN gives 0.
[[nodiscard]] uint64_t seconds_to_ticks(double seconds, double timescale);

// Writes the clip of `range` from `source` to `dest` (created or truncated). Failure texts name
// the step: "open source: {}", "source has no video track", "source reports zero dimensions",
// "read sample {}: {}", "no samples fell inside the marked range", "create dest: {}",
// "write_start: {}", "add_track: {}", "write_sample: {}", "write_end: {}".
[[nodiscard]] util::Status cut_clip(const std::filesystem::path& source, const std::filesystem::path& dest,
                                    const ClipRange& range);

}  // namespace recording
