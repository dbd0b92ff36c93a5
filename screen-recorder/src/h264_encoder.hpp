#pragma once
// Shared pieces of the two H.264 paths: NV12 frames of the region and the step that turns a
// frame into packets.

#include <cstdint>
#include <functional>

#include "screen-recorder/src/frame_slot.hpp"
#include "screen-recorder/src/recorder_error.hpp"

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace screen_recorder {

// NV12 frames of one size, their pixel buffers recycled through a pool (a buffer returns to
// the pool when the encoder has let go of the last frame that used it).
class Nv12FramePool {
public:
    Nv12FramePool(uint32_t width, uint32_t height);
    ~Nv12FramePool();
    Nv12FramePool(const Nv12FramePool&) = delete;
    Nv12FramePool& operator=(const Nv12FramePool&) = delete;

    // A new frame holding the latest frame of `source` converted to NV12 (read under the
    // slot's lock), with pts = `index`. Null when memory runs out.
    [[nodiscard]] AVFrame* convert(const FrameSource& source, uint64_t index);

private:
    uint32_t width_;
    uint32_t height_;
    int y_stride_;
    int uv_stride_;
    size_t y_bytes_;
    size_t buffer_bytes_;
    AVBufferPool* pool_ = nullptr;
};

using PacketSink = std::function<RecStatus(AVPacket*)>;

// Sends `frame` (null: end of stream, then drains the encoder) to `enc` and hands every packet
// it returns to `sink`.
[[nodiscard]] RecStatus encode_frame(AVCodecContext* enc, const AVFrame* frame, const PacketSink& sink);

// H.264 settings common to both encoders: size, frame rate as time base, bitrate, High
// profile, no B-frames (output order = input order, so the MP4 needs no edit list), BT.601
// limited range, global header for MP4.
void apply_common_h264_settings(AVCodecContext* enc, uint32_t width, uint32_t height, uint32_t fps,
                                uint32_t bitrate);

}  // namespace screen_recorder
