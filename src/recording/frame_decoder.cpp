/*
 * Decodes one video stream frame by frame and converts frames to packed pixels. After open, next
 * leaves each decoded frame in frame_, where to_rgba can convert it directly. For to_picture,
 * keep_current must first store a reference in kept_; next can then move on without changing what
 * to_picture delivers. Both conversions go through convert, which reuses its scaler contexts while
 * sizes and formats stay the same.
 */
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
        // Swapping in a new vector avoids copying the old pixels, as reserve on buf would. The
        // resize below then stays within the capacity, so the spare room remains behind the
        // picture.
        std::vector<uint8_t> roomy;
        roomy.reserve(bytes + kRgbaTailRoom);
        buf.swap(roomy);
    }
    buf.resize(bytes);
}

// Each early return destroys the half-built decoder, and the destructor releases whatever has been
// allocated up to then.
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
    // Threading has to be set before avcodec_open2. Frame threading delays output, so several
    // packets may go in before the first frame comes out; next copes with that.
    d->codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (const int rc = avcodec_open2(d->codec_, codec, nullptr); rc < 0) {
        return util::fail("decoder: {}", av_error_text(rc));
    }
    d->packet_ = av_packet_alloc();
    d->frame_ = av_frame_alloc();
    d->kept_ = av_frame_alloc();
    d->scaled_ = av_frame_alloc();
    if (d->packet_ == nullptr || d->frame_ == nullptr || d->kept_ == nullptr || d->scaled_ == nullptr) {
        return util::fail("decoder: out of memory");
    }
    d->time_base_ = av_q2d(s->time_base);
    // Times are counted from the stream's start, so 0 seconds means its beginning even when its
    // time stamps start elsewhere.
    d->start_pts_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    d->width_ = d->codec_->width > 0 ? static_cast<uint32_t>(d->codec_->width) : 0;
    d->height_ = d->codec_->height > 0 ? static_cast<uint32_t>(d->codec_->height) : 0;
    return d;
}

FrameDecoder::~FrameDecoder() {
    sws_freeContext(sws_);
    sws_freeContext(sws_planes_);
    av_frame_free(&scaled_);
    av_frame_free(&kept_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
}

// The seek goes to a key frame at or before the time, so next may first deliver frames that lie
// earlier than asked. There is no current frame until next succeeds.
util::Status FrameDecoder::seek(double seconds) {
    const double ticks = std::max(seconds, 0.0) / time_base_;
    // The cap of 9.0e18 stays below the int64_t limit, so the conversion is defined; a non-finite
    // value goes to the start. With a time base of 1/16384, 2 s adds 32768 ticks.
    const int64_t ts = start_pts_ + static_cast<int64_t>(std::isfinite(ticks) ? std::min(ticks, 9.0e18) : 0.0);
    const int rc = av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD);
    // Flushing discards frames from the old position and also ends draining; without it a decoder
    // that had reached the end would accept no more packets.
    avcodec_flush_buffers(codec_);
    draining_ = false;
    has_frame_ = false;
    if (rc < 0) return util::fail("seek: {}", av_error_text(rc));
    return {};
}

// Asks the decoder for a frame first and feeds it a packet only when it wants input, since one
// packet may yield no frame or several. False means the end of the stream, and stays so until a
// seek.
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
        // Once draining there is no more input to give, so a request for more also means the end.
        if (draining_) return false;
        const int read = av_read_frame(input_.get(), packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            // A null packet starts draining: the decoder hands out the frames it still holds back
            // and then reports AVERROR_EOF.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (read < 0) return util::fail("read: {}", av_error_text(read));
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_, packet_);
            // The decoder keeps its own reference to the data. av_read_frame does not release what
            // packet_ held, so both branches do it before the next read.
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

// dst needs h rows, stride bytes apart, with room for at least w * 4 bytes in each.
bool FrameDecoder::to_rgba(uint8_t* dst, int stride, uint32_t w, uint32_t h, bool nearest) {
    if (!has_frame_) return false;
    uint8_t* const planes[4] = {dst, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return convert(sws_, frame_, planes, strides, w, h, AV_PIX_FMT_RGBA, nearest ? SWS_POINT : SWS_BICUBIC);
}

bool FrameDecoder::keep_current() {
    if (!has_frame_) return false;
    // av_frame_ref needs an empty target, so the earlier kept frame is released first. Decoded
    // pixels are shared by reference, not copied.
    av_frame_unref(kept_);
    return av_frame_ref(kept_, frame_) == 0;
}

bool FrameDecoder::to_picture(VideoPicture& out, const PictureFormat& format) {
    if (kept_->width <= 0 || kept_->height <= 0) return false;
    // One zero dimension is enough to use the frame's own size: 1280x0 does not scale to a width
    // of 1280.
    const bool own_size = format.width == 0 || format.height == 0;
    const uint32_t w = own_size ? static_cast<uint32_t>(kept_->width) : format.width;
    const uint32_t h = own_size ? static_cast<uint32_t>(kept_->height) : format.height;
    const size_t stride = static_cast<size_t>(w) * 4;
    // The picture buffers circulate through the frame slot: each gets its spare room again here.
    size_rgba_buffer(out.rgba, w, h);
    out.width = w;
    out.height = h;
    out.layout = format.layout;
    // Scaled to the screen, bilinear filtering is as sharp as the screen shows and cheaper.
    const bool scaled = w != static_cast<uint32_t>(kept_->width) || h != static_cast<uint32_t>(kept_->height);
    const int flags = scaled ? SWS_BILINEAR : SWS_BICUBIC;
    uint8_t* const planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    const int pixel_format = format.layout == PictureLayout::BgraTopDown ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    const AVFrame* from = kept_;
    // A scaled picture has its planes scaled first and is then converted unscaled: swscale's
    // scaling straight into packed pixels filters every output pixel's colour anew (a third more
    // CPU at 1920x1080 to 1260x708) and has no SIMD form for odd widths (four times as long).
    if (scaled) {
        // The buffer is reused until the size or pixel format changes. av_frame_get_buffer would
        // leak buffers still attached, so they are released before the new fields are set.
        if (scaled_->width != static_cast<int>(w) || scaled_->height != static_cast<int>(h) ||
            scaled_->format != kept_->format) {
            av_frame_unref(scaled_);
            scaled_->width = static_cast<int>(w);
            scaled_->height = static_cast<int>(h);
            scaled_->format = kept_->format;
            if (av_frame_get_buffer(scaled_, 0) < 0) {
                // This also clears the size fields, so the next call does not mistake the frame
                // for a usable buffer.
                av_frame_unref(scaled_);
                return false;
            }
        }
        // This step changes the size but not the pixel format. With a context of its own it does
        // not displace the one in sws_, which would otherwise be rebuilt twice for each picture.
        if (!convert(sws_planes_, kept_, scaled_->data, scaled_->linesize, w, h, kept_->format, flags)) return false;
        from = scaled_;
    }
    return convert(sws_, from, planes, strides, w, h, pixel_format, flags);
}

// sws is a reference because sws_getCachedContext frees the old context when the parameters
// differ; the member must then hold the new one, or null on failure.
bool FrameDecoder::convert(SwsContext*& sws, const AVFrame* from, uint8_t* const to[4], const int strides[4], uint32_t w,
                           uint32_t h, int pixel_format, int flags) {
    if (w == 0 || h == 0 || from->width <= 0 || from->height <= 0) return false;
    sws = sws_getCachedContext(sws, from->width, from->height, static_cast<AVPixelFormat>(from->format),
                               static_cast<int>(w), static_cast<int>(h), static_cast<AVPixelFormat>(pixel_format),
                               flags, nullptr, nullptr, nullptr);
    if (sws == nullptr) return false;
    return sws_scale(sws, from->data, from->linesize, 0, from->height, to, strides) > 0;
}

}  // namespace recording
