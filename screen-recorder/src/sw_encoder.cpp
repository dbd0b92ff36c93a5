/*
 * Encodes screen frames to H.264 on a separate thread, so that the frame loop only converts and
 * queues them. Each slot passes the backlog gate, is converted to NV12 and joins a queue; the
 * writer thread encodes it and hands the packets to the muxer, whose progress flows back to the
 * gate as the time of the last muxed frame. Errors on the writer thread are stored and surface at
 * the next slot or at the end. The calls go create, frame loop, finalize; deleting the writer
 * earlier abandons what is queued.
 */
#include "screen-recorder/src/sw_encoder.hpp"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "screen-recorder/src/backlog.hpp"
#include "screen-recorder/src/h264_encoder.hpp"
#include "screen-recorder/src/mp4_muxer.hpp"
#include "util/background_job.hpp"

namespace screen_recorder {

class SoftwareWriter {
public:
    SoftwareWriter(uint32_t width, uint32_t height, uint32_t fps, int64_t backlog_limit, int64_t now_ns)
        : fps_(effective_fps(fps)), frames_(width, height), gate_(backlog_limit, now_ns) {}

    // The join must come before the frees, because the thread uses queue_ and enc_ until it ends.
    // Also runs after finish() or a failed open(), when there may be no thread to join and enc_
    // may still be null.
    ~SoftwareWriter() {
        close_queue(/*abandon=*/true);
        if (thread_.joinable()) thread_.join();
        for (AVFrame* f : queue_) av_frame_free(&f);
        avcodec_free_context(&enc_);
    }

    // Each step needs the one before: the settings are fixed when the encoder opens, the muxer is
    // given the opened encoder, and the thread uses both. A failure returns at once and leaves the
    // cleanup to the destructor.
    RecStatus open(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t bitrate) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return rec_fail("the libx264 encoder is not available");
        enc_ = avcodec_alloc_context3(codec);
        if (!enc_) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "avcodec_alloc_context3"));
        apply_common_h264_settings(enc_, width, height, fps_, bitrate);
        enc_->pix_fmt = AV_PIX_FMT_NV12;
        // Screen content: fast preset, and no look-ahead or B-frames so that every frame
        // leaves the encoder as soon as it is encoded.
        av_opt_set(enc_->priv_data, "preset", "veryfast", 0);
        av_opt_set(enc_->priv_data, "tune", "zerolatency", 0);
        av_opt_set(enc_->priv_data, "profile", "high", 0);
        int rc = avcodec_open2(enc_, codec, nullptr);
        if (rc < 0) return std::unexpected(RecorderError::media(rc, "avcodec_open2 libx264"));
        auto muxer = Mp4Muxer::open(path, enc_);
        if (!muxer) return std::unexpected(std::move(muxer).error());
        muxer_ = std::move(*muxer);
        thread_ = util::spawn_named("quorvalen-encoder", [this] { run(); });
        if (!thread_.joinable()) return rec_fail("cannot start the encoder thread");
        return {};
    }

    // Frame loop side ----------------------------------------------------------------------

    RecResult<bool> handle_slot(Clock& clock, const FrameSource& source, uint64_t index) {
        if (failed_.load(std::memory_order_acquire)) return std::unexpected(take_error());
        // The backlog is media time, queued minus muxed, in units of 100 ns: 30,000,000 queued and
        // 10,000,000 muxed mean 2 s behind.
        const bool write = gate_.should_write(clock.now_ns(), [this] {
            return last_queued_100ns_ - last_muxed_100ns_.load(std::memory_order_acquire);
        });
        if (!write) {
            ++dropped_;
            return false;
        }
        AVFrame* frame = frames_.convert(source, index);
        if (!frame) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "NV12 frame"));
        {
            // The conversion above ran outside the lock, so the writer can go on taking frames
            // meanwhile. From here the queue owns the frame: run() frees it, or the destructor if
            // it is never taken.
            std::lock_guard lock(mutex_);
            queue_.push_back(frame);
        }
        cv_.notify_one();
        last_queued_100ns_ = frame_time_100ns(index, fps_);
        return true;
    }

    RecStatus finish() {
        close_queue(/*abandon=*/false);
        if (thread_.joinable()) thread_.join();
        if (failed_.load(std::memory_order_acquire)) return std::unexpected(take_error());
        return {};
    }

    uint64_t dropped() const { return dropped_; }

private:
    void close_queue(bool abandon) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            abandon_ = abandon_ || abandon;
        }
        cv_.notify_one();
    }

    // Keeps the first error only. error_ is stored before failed_, so whoever sees the flag finds
    // the error.
    void fail(RecorderError e) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(e);
        failed_.store(true, std::memory_order_release);
    }

    RecorderError take_error() {
        std::lock_guard lock(mutex_);
        return error_ ? *error_ : RecorderError::message("software writer failed");
    }

    RecStatus mux(AVPacket* pkt) {
        auto st = muxer_->write(pkt);
        if (st) {
            // Without B-frames the packets leave in frame order, so their count gives the last
            // frame: after 3 packets it is frame 2.
            last_muxed_100ns_.store(frame_time_100ns(muxer_->packets_written() - 1, fps_), std::memory_order_release);
        }
        return st;
    }

    // Writer thread: encodes queued frames in order; at the end drains the encoder and writes
    // the trailer, unless the writer is being abandoned.
    void run() {
        const PacketSink sink = [this](AVPacket* pkt) { return mux(pkt); };
        for (;;) {
            AVFrame* frame = nullptr;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !queue_.empty() || closed_; });
                // Tested before the queue, so abandoning skips the frames still waiting.
                if (abandon_) return;
                if (queue_.empty()) break;
                frame = queue_.front();
                queue_.pop_front();
            }
            // After an error frames are still taken and freed, just not encoded, so the queue does
            // not pile up until the frame loop notices.
            const bool ok = !failed_.load(std::memory_order_acquire);
            if (ok) {
                if (auto st = encode_frame(enc_, frame, sink); !st) fail(std::move(st).error());
            }
            av_frame_free(&frame);
        }
        if (failed_.load(std::memory_order_acquire)) return;
        // A null frame tells the encoder to give up what it still holds; this must precede the
        // trailer, after which no packet can be added.
        if (auto st = encode_frame(enc_, nullptr, sink); !st) return fail(std::move(st).error());
        if (auto st = muxer_->finish(); !st) fail(std::move(st).error());
    }

    uint32_t fps_;
    Nv12FramePool frames_;
    BacklogGate gate_;
    AVCodecContext* enc_ = nullptr;
    std::unique_ptr<Mp4Muxer> muxer_;

    // Guards queue_, closed_, abandon_ and error_.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<AVFrame*> queue_;
    bool closed_ = false;
    bool abandon_ = false;
    std::optional<RecorderError> error_;
    std::atomic<bool> failed_{false};

    int64_t last_queued_100ns_ = 0;               // frame loop only
    std::atomic<int64_t> last_muxed_100ns_{0};    // written by the writer thread
    uint64_t dropped_ = 0;
    std::thread thread_;
};

void SoftwareWriterDeleter::operator()(SoftwareWriter* w) const { delete w; }

RecResult<SoftwareWriterPtr> create_sink_writer(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                                uint32_t fps, uint32_t bitrate, Clock& clock) {
    const int64_t limit = parse_backlog_limit(std::getenv("QRV_RECORDER_MAX_BACKLOG_MS"));
    SoftwareWriterPtr writer(new SoftwareWriter(width, height, fps, limit, clock.now_ns()));
    // The writer is already owned here, so a failed open() deletes it and its destructor releases
    // what was opened.
    if (auto st = writer->open(path, width, height, bitrate); !st) return std::unexpected(std::move(st).error());
    return writer;
}

RecResult<LoopCounts> software_path_frame(Clock& clock, uint32_t fps, std::optional<uint64_t> max_frames,
                                          const std::atomic<bool>& stop, SoftwareWriter& writer,
                                          const FrameSource& source) {
    return run_frame_loop(clock, fps, max_frames, stop,
                          [&](uint64_t index) { return writer.handle_slot(clock, source, index); });
}

RecStatus finalize_sink_writer(SoftwareWriterPtr writer) { return writer->finish(); }

uint64_t frames_dropped(const SoftwareWriter& writer) { return writer.dropped(); }

}  // namespace screen_recorder
