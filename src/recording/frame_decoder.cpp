#include "recording/frame_decoder.hpp"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace recording {

void size_rgba_buffer(std::vector<uint8_t>& buf, uint32_t w, uint32_t h) {
    const size_t bytes = size_t{w} * h * 4;
    // The room lies in the storage beyond the vector's size: the picture keeps its exact size.
    if (buf.capacity() < bytes + kRgbaTailRoom) {
        std::vector<uint8_t> roomy;
        roomy.reserve(bytes + kRgbaTailRoom);
        buf.swap(roomy);
    }
    buf.resize(bytes);
}

util::Result<std::unique_ptr<FrameDecoder>> FrameDecoder::open(const std::filesystem::path& path, int threads) {
    std::unique_ptr<FrameDecoder> d(new FrameDecoder());
    d->input_ = QRV_TRY_CTX(open_av_input(path), "open");
    const AVCodec* codec = nullptr;
    d->stream_ = av_find_best_stream(d->input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d->stream_ < 0) return util::fail("no video stream: {}", av_error_text(d->stream_));
    if (codec == nullptr) return util::fail("no decoder for the video stream");
    const AVStream* s = d->input_->streams[d->stream_];
    d->codec_ = avcodec_alloc_context3(codec);
    if (d->codec_ == nullptr) return util::fail("decoder: out of memory");
    if (const int rc = avcodec_parameters_to_context(d->codec_, s->codecpar); rc < 0) {
        return util::fail("decoder: {}", av_error_text(rc));
    }
    d->codec_->thread_count = threads;
    d->codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (const int rc = avcodec_open2(d->codec_, codec, nullptr); rc < 0) {
        return util::fail("decoder: {}", av_error_text(rc));
    }
    d->packet_ = av_packet_alloc();
    d->frame_ = av_frame_alloc();
    if (d->packet_ == nullptr || d->frame_ == nullptr) return util::fail("decoder: out of memory");
    d->time_base_ = av_q2d(s->time_base);
    d->start_pts_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    d->width_ = d->codec_->width > 0 ? static_cast<uint32_t>(d->codec_->width) : 0;
    d->height_ = d->codec_->height > 0 ? static_cast<uint32_t>(d->codec_->height) : 0;
    return d;
}

FrameDecoder::~FrameDecoder() {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
}

util::Status FrameDecoder::seek(double seconds) {
    const double ticks = std::max(seconds, 0.0) / time_base_;
    const int64_t ts = start_pts_ + static_cast<int64_t>(std::isfinite(ticks) ? std::min(ticks, 9.0e18) : 0.0);
    const int rc = av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec_);
    draining_ = false;
    has_frame_ = false;
    if (rc < 0) return util::fail("seek: {}", av_error_text(rc));
    return {};
}

util::Result<bool> FrameDecoder::next() {
    has_frame_ = false;
    for (;;) {
        const int got = avcodec_receive_frame(codec_, frame_);
        if (got == 0) {
            const int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
            frame_seconds_ = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - start_pts_) * time_base_ : 0.0;
            has_frame_ = true;
            return true;
        }
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) return util::fail("decode: {}", av_error_text(got));
        if (draining_) return false;
        const int read = av_read_frame(input_.get(), packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (read < 0) return util::fail("read: {}", av_error_text(read));
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            // A damaged packet is skipped: the decoder goes on with the next one.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                return util::fail("decode: {}", av_error_text(sent));
            }
        } else {
            av_packet_unref(packet_);
        }
    }
}

bool FrameDecoder::to_rgba(uint8_t* dst, int stride, uint32_t w, uint32_t h, bool nearest) {
    if (!has_frame_ || w == 0 || h == 0 || frame_->width <= 0 || frame_->height <= 0) return false;
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_RGBA,
                                nearest ? SWS_POINT : SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) > 0;
}

}  // namespace recording
