#pragma once
// The extractor thread's body: decodes the frame at each slot's time, in coarse-to-fine order,
// scales it to the thumbnail size and stores it. Failures are silent: a file that cannot be
// opened leaves every slot empty, a frame that cannot be had leaves its slot empty.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "recording/thumbnails.hpp"

namespace recording {

class FrameDecoder;

void extract_thumbnails(const std::filesystem::path& path, double frame_duration, ThumbnailSlots& slots,
                        const std::atomic<bool>& stop);

// The frame at or just after `seconds`: seeks, then reads at most 30 frames to the first one at
// or after half a millisecond before the target; the thumbnail of `width` × `height`. Nothing
// past the end of the stream, after 30 frames short of the target, or on a decoding failure.
[[nodiscard]] std::optional<Thumbnail> extract_video_thumbnail(FrameDecoder& decoder, double seconds, uint32_t width,
                                                               uint32_t height);

}  // namespace recording
