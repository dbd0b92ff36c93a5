/*
 * Computes the upload estimate, frame rate and duration of a video or marked segment, keeping odd
 * marks, missing frame counts and oversized values within range.
 */
#include "app/video/add_logic.hpp"

#include <cmath>
#include <limits>

#include "recording/video_length.hpp"

namespace app {

uint64_t upload_estimate(const VideoAddRequest& request, uint64_t file_size, uint32_t frame_count) {
    if (request.kind == VideoAddRequest::Kind::Whole) return file_size;
    const uint64_t frames = frame_count == 0 ? 1 : frame_count;
    // Both marks are included: 10 to 19 is 10 frames. Widening to 64 bits keeps the +1 from
    // wrapping, and reversed marks count as one frame.
    const uint64_t marked = request.out_frame >= request.in_frame ? uint64_t{request.out_frame} - request.in_frame + 1 : 1;
    uint64_t product = 0;
    if (__builtin_mul_overflow(file_size, marked, &product)) product = std::numeric_limits<uint64_t>::max();
    return product / frames;
}

AddedTiming added_timing(const VideoAddRequest& request, std::optional<double> frame_duration, uint32_t frame_count) {
    AddedTiming out;
    const double d = frame_duration.value_or(1.0);
    out.fps = frame_duration ? recording::whole_fps(d) : 1;
    double seconds = 0.0;
    if (request.kind == VideoAddRequest::Kind::Clip) {
        // Reversed marks give a span of 0, hence one frame. Marks 10 to 19 at 0.04 s give (9 + 1)
        // × 0.04 = 0.4 s, or 400 ms.
        const uint32_t span = request.out_frame >= request.in_frame ? request.out_frame - request.in_frame : 0;
        seconds = (static_cast<double>(span) + 1.0) * d;
    } else if (frame_duration) {
        seconds = static_cast<double>(frame_count) * d;
    }
    const double ms = std::round(seconds * 1000.0);
    // Written as a negation so that NaN also lands here and never reaches the integer cast.
    if (!(ms > 0.0)) {
        out.duration_ms = 0;
    } else if (ms >= 4294967295.0) {
        out.duration_ms = std::numeric_limits<uint32_t>::max();
    } else {
        out.duration_ms = static_cast<uint32_t>(ms);
    }
    return out;
}

}  // namespace app
