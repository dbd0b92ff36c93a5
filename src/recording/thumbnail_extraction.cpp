/*
 * Turns a video file into small RGBA pictures, one per slot, on the calling thread. One decoder
 * serves the whole run: each slot number becomes a frame number, then a time in seconds, which is
 * sought and decoded forward to. The slots' mutex is taken only for short copies and moves, and
 * the stop flag is read between slots.
 */
#include "recording/thumbnail_extraction.hpp"

#include <cmath>
#include <mutex>

#include "recording/frame_decoder.hpp"

namespace recording {

namespace {

constexpr int kMaxReads = 30;
constexpr double kThresholdSeconds = 0.0005;
// Thumbnails decode beside playback: a couple of threads are plenty for single frames.
constexpr int kDecodeThreads = 2;

}  // namespace

std::optional<Thumbnail> extract_video_thumbnail(FrameDecoder& decoder, double seconds, uint32_t width,
                                                 uint32_t height) {
    if (!decoder.seek(seconds)) return std::nullopt;
    // For a target of 2.0 s the threshold is 1.9995 s, so a frame stamped 1.9996 s is accepted
    // rather than skipped.
    const double threshold = seconds - kThresholdSeconds;
    for (int i = 0; i < kMaxReads; ++i) {
        const auto r = decoder.next();
        if (!r || !*r) return std::nullopt;
        if (decoder.frame_seconds() < threshold) continue;
        Thumbnail t;
        t.width = width;
        t.height = height;
        size_rgba_buffer(t.rgba, width, height);
        if (!decoder.to_rgba(t.rgba.data(), static_cast<int>(width * 4), width, height, true)) return std::nullopt;
        for (size_t p = 3; p < t.rgba.size(); p += 4) t.rgba[p] = 255;
        return t;
    }
    return std::nullopt;
}

void extract_thumbnails(const std::filesystem::path& path, double frame_duration, ThumbnailSlots& slots,
                        const std::atomic<bool>& stop) {
    auto decoder = FrameDecoder::open(path, kDecodeThreads);
    if (!decoder) return;
    const auto [w, h] = thumbnail_size((*decoder)->width(), (*decoder)->height());
    uint32_t slot_count = 0;
    uint32_t frame_count = 0;
    {
        // The counts are copied out so that decoding below runs without the mutex, leaving the UI
        // free to read slots.
        std::lock_guard lock(slots.mutex);
        slots.thumb_width = w;
        slots.thumb_height = h;
        slot_count = slots.slot_count;
        frame_count = slots.frame_count;
    }
    for (const uint32_t s : thumbnail_fill_order(slot_count)) {
        if (stop.load()) return;
        const double seconds = static_cast<double>(slot_target_frame(s, slot_count, frame_count)) * frame_duration;
        // A NaN or infinite frame duration gives no time to seek to, so the slot stays empty.
        if (!std::isfinite(seconds)) continue;
        auto thumb = extract_video_thumbnail(**decoder, seconds, w, h);
        if (!thumb) continue;
        std::lock_guard lock(slots.mutex);
        slots.slots[s] = std::move(*thumb);
    }
}

}  // namespace recording
