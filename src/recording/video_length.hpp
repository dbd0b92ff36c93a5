#pragma once
// How long a video is, before any decoder runs: the frame duration and frame count read from
// the MP4 boxes alone (fast), the picture size and whole frame rate of the first video stream,
// and, as a slow last resort, the frames counted by reading the stream. None of them stops the
// program on bad input; each runs on its caller's thread.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "util/result.hpp"

namespace recording {

// Timing of a video track.
struct VideoTiming {
    double frame_duration = 0.0;  // seconds
    uint32_t sample_count = 0;
};

// Size and whole frame rate of a video stream.
struct VideoFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
};

// The facts of an MP4 video track the timing rule needs.
struct Mp4VideoTrack {
    uint32_t timescale = 0;       // mdhd
    uint64_t duration = 0;        // mdhd, in timescale units
    bool fragmented = false;      // samples are described by track runs
    uint64_t run_samples = 0;     // sum of the track runs' sample counts
    uint32_t table_samples = 0;   // stsz sample count
};

// The timing rule: nothing for no samples, a zero or infinite duration, a zero timescale, a
// sample count beyond 32 bits, or a rate outside 0.05..1000 frames per second.
[[nodiscard]] std::optional<VideoTiming> probe_frame_duration(const Mp4VideoTrack& track);

// The first video track ('vide' handler) of an MP4 file's boxes, or nothing. Reads box
// headers only; sample data is skipped.
[[nodiscard]] std::optional<Mp4VideoTrack> read_mp4_video_track(const std::filesystem::path& path);

// probe_frame_duration of the file's first video track; nothing on any failure.
[[nodiscard]] std::optional<VideoTiming> probe_mp4_timing(const std::filesystem::path& path);

// The whole rate of a timing: round(1 / frame duration), halves away from zero, saturated
// (NaN gives 0), clamped to 1..1000.
[[nodiscard]] uint32_t whole_fps(double frame_duration);

// Size and rate of the file's first video stream; the rate is `default_fps` when the stream
// does not state one. Failure texts name the step: "open: {}", "no video stream: {}".
[[nodiscard]] util::Result<VideoFormat> probe_video_format(const std::filesystem::path& path, uint32_t default_fps);

// Frames of the first video stream, counted by reading every compressed packet; a read error
// ends the count with the frames read so far. Nothing when the count is 0 or the file cannot be
// opened.
[[nodiscard]] std::optional<uint32_t> count_video_frames(const std::filesystem::path& path);

}  // namespace recording
