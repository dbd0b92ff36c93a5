// The timing rule over MP4 track facts, and the FFmpeg probes of a video stream's format and
// frame count.

#include "recording/video_length.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "recording/av_input.hpp"
#include "util/saturate.hpp"

namespace recording {

// 300 samples lasting 300300 units at a timescale of 30000 take 10.01 s, so the rate is about
// 29.97 and each frame lasts about 0.03337 s. The duration is spread evenly over the samples, so a
// variable frame rate comes out as its average.
std::optional<VideoTiming> probe_frame_duration(const Mp4VideoTrack& track) {
    const uint64_t samples64 = track.fragmented ? track.run_samples : track.table_samples;
    if (samples64 == 0 || samples64 > std::numeric_limits<uint32_t>::max() || track.timescale == 0) {
        return std::nullopt;
    }
    // Whole microseconds, truncated, as the media header's duration gives them.
    const long double micros_exact =
        static_cast<long double>(track.duration) * 1'000'000.0L / static_cast<long double>(track.timescale);
    const double duration = std::floor(static_cast<double>(micros_exact)) / 1'000'000.0;
    // A duration under one microsecond was floored to 0 above and is refused here, before the
    // division by it.
    if (!(duration > 0.0) || !std::isfinite(duration)) return std::nullopt;
    const double rate = static_cast<double>(samples64) / duration;
    if (rate < 0.05 || rate > 1000.0) return std::nullopt;
    return VideoTiming{duration / static_cast<double>(samples64), static_cast<uint32_t>(samples64)};
}

std::optional<VideoTiming> probe_mp4_timing(const std::filesystem::path& path) {
    const auto track = read_mp4_video_track(path);
    if (!track) return std::nullopt;
    return probe_frame_duration(*track);
}

uint32_t whole_fps(double frame_duration) {
    // 0.03337 s gives 29.97 and so 30; a duration of 0 gives infinity, which ends at 1000. The
    // result is at least 1, so thumbnail_slot_count can divide by it.
    const int64_t fps = util::saturating_cast<int64_t>(std::round(1.0 / frame_duration));
    return static_cast<uint32_t>(std::clamp<int64_t>(fps, 1, 1000));
}

util::Result<VideoFormat> probe_video_format(const std::filesystem::path& path, uint32_t default_fps) {
    auto input = QRV_TRY_CTX(open_av_input(path), "open");
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return util::fail("no video stream: {}", av_error_text(index));
    const AVStream* s = input->streams[index];
    VideoFormat out;
    // FFmpeg keeps sizes as signed ints; a negative one becomes 0 instead of wrapping to a huge
    // unsigned value.
    out.width = s->codecpar->width > 0 ? static_cast<uint32_t>(s->codecpar->width) : 0;
    out.height = s->codecpar->height > 0 ? static_cast<uint32_t>(s->codecpar->height) : 0;
    // The average rate is preferred; r_frame_rate serves only when the average lacks a positive
    // numerator or denominator.
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        // Rounded half up in integer arithmetic: 30000/1001 gives 30.
        const uint64_t num = static_cast<uint64_t>(rate.num);
        const uint64_t den = static_cast<uint64_t>(rate.den);
        out.fps = static_cast<uint32_t>(std::min<uint64_t>((num + den / 2) / den, std::numeric_limits<uint32_t>::max()));
    } else {
        out.fps = default_fps;
    }
    return out;
}

std::optional<uint32_t> count_video_frames(const std::filesystem::path& path) {
    auto input = open_av_input(path);
    if (!input) return std::nullopt;
    const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr) return std::nullopt;
    uint32_t count = 0;
    while (av_read_frame(input->get(), pkt) >= 0) {
        // Packets of other streams, such as audio, are read but not counted, and the count stops
        // at the 32-bit limit rather than wrapping to 0.
        if (pkt->stream_index == index && count < std::numeric_limits<uint32_t>::max()) ++count;
        // Each successful read hands over a reference, so it is dropped for uncounted packets too;
        // otherwise their buffers would leak.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (count == 0) return std::nullopt;
    return count;
}

}  // namespace recording
