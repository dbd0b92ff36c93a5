#pragma once
// The hardware path: FFmpeg's VA-API H.264 encoder. Frames are converted to NV12 on the CPU,
// uploaded to a VA surface and encoded on the frame loop's thread; the MP4 muxer is created
// when the encoder delivers its first packet. Any failure to set it up sends the recording to
// the software path without a trace.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "screen-recorder/src/clock.hpp"
#include "screen-recorder/src/frame_slot.hpp"
#include "screen-recorder/src/pacing.hpp"
#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

class HwEncoder;

struct HwEncoderDeleter {
    void operator()(HwEncoder* e) const;
};
// Dropping an encoder without finish_encoder releases it and leaves the file incomplete.
using HwEncoderPtr = std::unique_ptr<HwEncoder, HwEncoderDeleter>;

// Opens the default VA-API device and its H.264 encoder for width × height at `fps`.
[[nodiscard]] RecResult<HwEncoderPtr> find_hw_h264_encoder(const std::filesystem::path& path, uint32_t width,
                                                           uint32_t height, uint32_t fps, uint32_t bitrate);

// The paced frame loop of the hardware path: every slot's frame is encoded.
[[nodiscard]] RecResult<LoopCounts> on_frame(Clock& clock, uint32_t fps, std::optional<uint64_t> max_frames,
                                             const std::atomic<bool>& stop, HwEncoder& encoder,
                                             const FrameSource& source);

// Drains the encoder and finishes the file. Fails with "muxer never initialized — encoder
// produced no output" when no packet ever came out.
[[nodiscard]] RecStatus finish_encoder(HwEncoderPtr encoder);

}  // namespace screen_recorder
