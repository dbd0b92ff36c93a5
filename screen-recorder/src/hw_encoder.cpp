/*
 * Encodes captured frames on a VA-API device and writes the packets to an MP4 file.
 * find_hw_h264_encoder builds and opens the encoder, on_frame has the paced loop call encode once
 * per index, and finish_encoder flushes and closes the file. Packets reach the muxer through one
 * sink, shared by encode and finish. Everything runs on the caller's thread, so the state has no
 * lock.
 */
#include "screen-recorder/src/hw_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include "screen-recorder/src/h264_encoder.hpp"
#include "screen-recorder/src/mp4_muxer.hpp"

namespace screen_recorder {

class HwEncoder {
public:
    // The size given here fixes the NV12 frames and must equal the one passed to open(), since
    // each frame is copied to a surface of that size.
    HwEncoder(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t fps)
        : path_(path), frames_(width, height), fps_(effective_fps(fps)) {}

    // Also runs after open() failed halfway: the FFmpeg release functions accept members that are
    // still null.
    ~HwEncoder() {
        avcodec_free_context(&enc_);
        av_buffer_unref(&hw_frames_);
        av_buffer_unref(&device_);
    }

    // The steps depend on each other: the device comes first, then the surface pool on it, then
    // the encoder that takes its input from that pool. The output file is not touched here.
    RecStatus open(uint32_t width, uint32_t height, uint32_t bitrate) {
        const AVCodec* codec = avcodec_find_encoder_by_name("h264_vaapi");
        if (!codec) return rec_fail("no HW H.264 encoder found");
        int rc = av_hwdevice_ctx_create(&device_, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
        if (rc < 0) return std::unexpected(RecorderError::media(rc, "av_hwdevice_ctx_create vaapi"));
        hw_frames_ = av_hwframe_ctx_alloc(device_);
        if (!hw_frames_) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "av_hwframe_ctx_alloc"));
        auto* fc = reinterpret_cast<AVHWFramesContext*>(hw_frames_->data);
        fc->format = AV_PIX_FMT_VAAPI;
        fc->sw_format = AV_PIX_FMT_NV12;
        fc->width = static_cast<int>(width);
        fc->height = static_cast<int>(height);
        fc->initial_pool_size = 8;
        rc = av_hwframe_ctx_init(hw_frames_);
        if (rc < 0) return std::unexpected(RecorderError::media(rc, "av_hwframe_ctx_init"));
        enc_ = avcodec_alloc_context3(codec);
        if (!enc_) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "avcodec_alloc_context3"));
        apply_common_h264_settings(enc_, width, height, fps_, bitrate);
        enc_->pix_fmt = AV_PIX_FMT_VAAPI;
        // The context gets its own reference, which avcodec_free_context drops, while hw_frames_
        // stays valid for encode(). It must be set before avcodec_open2, which reads it.
        enc_->hw_frames_ctx = av_buffer_ref(hw_frames_);
        if (!enc_->hw_frames_ctx) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "av_buffer_ref"));
        rc = avcodec_open2(enc_, codec, nullptr);
        if (rc < 0) return std::unexpected(RecorderError::media(rc, "avcodec_open2 h264_vaapi"));
        return {};
    }

    // Each step runs only while st holds success, so both frames are freed at one place whatever
    // failed.
    RecResult<bool> encode(const FrameSource& source, uint64_t index) {
        AVFrame* sw = frames_.convert(source, index);
        if (!sw) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "NV12 frame"));
        AVFrame* hw = av_frame_alloc();
        RecStatus st;
        // A failed allocation becomes ENOMEM here, so hw is not null wherever st is still good.
        int rc = hw ? av_hwframe_get_buffer(hw_frames_, hw, 0) : AVERROR(ENOMEM);
        if (rc < 0) st = std::unexpected(RecorderError::media(rc, "av_hwframe_get_buffer"));
        if (st && (rc = av_hwframe_transfer_data(hw, sw, 0)) < 0) {
            st = std::unexpected(RecorderError::media(rc, "av_hwframe_transfer_data"));
        }
        if (st) {
            // The transfer copies pixels only; without this line the surface would reach the
            // encoder with no timestamp.
            hw->pts = sw->pts;
            st = encode_frame(enc_, hw, sink());
        }
        av_frame_free(&hw);
        av_frame_free(&sw);
        if (!st) return std::unexpected(std::move(st).error());
        return true;
    }

    // The flush must come first, because it can deliver the remaining packets, or even the very
    // first one, which creates the muxer.
    RecStatus finish() {
        if (auto st = encode_frame(enc_, nullptr, sink()); !st) return st;
        if (!muxer_) return rec_fail("muxer never initialized — encoder produced no output");
        return muxer_->finish();
    }

private:
    PacketSink sink() {
        return [this](AVPacket* pkt) -> RecStatus {
            if (!muxer_) {
                // By the first packet the encoder is open, so its context holds the final stream
                // parameters the muxer is given.
                auto m = Mp4Muxer::open(path_, enc_);
                if (!m) return std::unexpected(std::move(m).error());
                muxer_ = std::move(*m);
            }
            return muxer_->write(pkt);
        };
    }

    std::filesystem::path path_;
    Nv12FramePool frames_;
    uint32_t fps_;
    AVBufferRef* device_ = nullptr;
    AVBufferRef* hw_frames_ = nullptr;
    AVCodecContext* enc_ = nullptr;
    std::unique_ptr<Mp4Muxer> muxer_;
};

// Defined here because HwEncoder is a complete type only in this file, and delete needs that.
void HwEncoderDeleter::operator()(HwEncoder* e) const { delete e; }

RecResult<HwEncoderPtr> find_hw_h264_encoder(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                             uint32_t fps, uint32_t bitrate) {
    HwEncoderPtr enc(new HwEncoder(path, width, height, fps));
    // On failure enc goes out of scope and releases whatever open() had already acquired.
    if (auto st = enc->open(width, height, bitrate); !st) return std::unexpected(std::move(st).error());
    return enc;
}

RecResult<LoopCounts> on_frame(Clock& clock, uint32_t fps, std::optional<uint64_t> max_frames,
                               const std::atomic<bool>& stop, HwEncoder& encoder, const FrameSource& source) {
    return run_frame_loop(clock, fps, max_frames, stop,
                          [&](uint64_t index) { return encoder.encode(source, index); });
}

// Takes the encoder by value, so it is destroyed on return even when finishing fails.
RecStatus finish_encoder(HwEncoderPtr encoder) { return encoder->finish(); }

}  // namespace screen_recorder
