/*
 * Turns captured BGRA frames into encoder input and encoder output into packets.
 * Nv12FramePool::convert builds a timestamped NV12 frame from the latest capture, and encode_frame
 * sends a frame to the codec and passes the resulting packets to a sink. A codec context gets its
 * common settings before it is opened, and a null frame ends the stream.
 */
#include "screen-recorder/src/h264_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include "screen-recorder/src/nv12.hpp"
#include "screen-recorder/src/pacing.hpp"
#include "screen-recorder/src/recorder.hpp"

namespace screen_recorder {
namespace {

// Rounds up to a multiple of 64: 1366 + 63 = 1429, and clearing the low six bits gives 1408.
int align64(uint32_t v) { return static_cast<int>((v + 63u) & ~63u); }

}  // namespace

// One buffer holds the Y plane followed by the interleaved UV plane, which has half the rows,
// rounded up for odd sizes. For 1366 × 768 both strides are 1408, so UV starts at byte 1081344.
// The initialisers build on each other, so the members must stay declared in this order.
Nv12FramePool::Nv12FramePool(uint32_t width, uint32_t height)
    : width_(width),
      height_(height),
      y_stride_(align64(width)),
      uv_stride_(align64(2 * ((width + 1) / 2))),
      y_bytes_(static_cast<size_t>(y_stride_) * height),
      buffer_bytes_(y_bytes_ + static_cast<size_t>(uv_stride_) * ((height + 1) / 2) + 64) {
    pool_ = av_buffer_pool_init(buffer_bytes_, av_buffer_alloc);
}

// Buffers still held by frames stay valid; FFmpeg frees the pool itself once the last one is
// returned.
Nv12FramePool::~Nv12FramePool() { av_buffer_pool_uninit(&pool_); }

// The caller owns the returned frame and releases it with av_frame_free, which also gives up its
// reference to the pooled buffer.
AVFrame* Nv12FramePool::convert(const FrameSource& source, uint64_t index) {
    if (!pool_) return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool_);
    if (!frame->buf[0]) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->format = AV_PIX_FMT_NV12;
    frame->width = static_cast<int>(width_);
    frame->height = static_cast<int>(height_);
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = y_stride_;
    frame->data[1] = frame->buf[0]->data + y_bytes_;
    frame->linesize[1] = uv_stride_;
    // The time base is one frame period, so at 30 fps index 90 means 3 seconds.
    frame->pts = static_cast<int64_t>(index);
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_SMPTE170M;
    const Nv12Planes planes{frame->data[0], static_cast<size_t>(y_stride_), frame->data[1],
                            static_cast<size_t>(uv_stride_)};
    source.slot().read([&](const PixelBuffer& px) {
        convert_bgra_to_nv12(px.data, px.stride, width_, height_, planes);
    });
    return frame;
}

RecStatus encode_frame(AVCodecContext* enc, const AVFrame* frame, const PacketSink& sink) {
    int rc = avcodec_send_frame(enc, frame);
    // Ending a stream that has already ended gives AVERROR_EOF, which is accepted for a null frame
    // only.
    if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF)) {
        return std::unexpected(RecorderError::media(rc, "avcodec_send_frame"));
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "av_packet_alloc"));
    RecStatus status;
    // One frame may yield no packet or several, so this reads until the encoder wants more input
    // (EAGAIN) or is fully drained (EOF).
    for (;;) {
        rc = avcodec_receive_packet(enc, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            status = std::unexpected(RecorderError::media(rc, "avcodec_receive_packet"));
            break;
        }
        // The packet is unreferenced right after the call, so a sink that needs the data longer
        // must take its own reference. A sink error ends the loop and becomes the result.
        status = sink(pkt);
        av_packet_unref(pkt);
        if (!status) break;
    }
    av_packet_free(&pkt);
    return status;
}

void apply_common_h264_settings(AVCodecContext* enc, uint32_t width, uint32_t height, uint32_t fps,
                                uint32_t bitrate) {
    const int rate = static_cast<int>(effective_fps(fps));
    enc->width = static_cast<int>(width);
    enc->height = static_cast<int>(height);
    enc->time_base = AVRational{1, rate};
    enc->framerate = AVRational{rate, 1};
    enc->bit_rate = bitrate;
    enc->max_b_frames = 0;
    enc->profile = FF_PROFILE_H264_HIGH;
    enc->color_range = AVCOL_RANGE_MPEG;
    enc->colorspace = AVCOL_SPC_SMPTE170M;
    enc->color_primaries = AVCOL_PRI_SMPTE170M;
    enc->color_trc = AVCOL_TRC_SMPTE170M;
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Checks only which encoders libavcodec was built with; whether a VA-API device opens shows later,
// in HwEncoder::open.
bool h264_encoder_available() {
    return avcodec_find_encoder_by_name("libx264") != nullptr || avcodec_find_encoder_by_name("h264_vaapi") != nullptr;
}

}  // namespace screen_recorder
