// The player's worker: decodes the file, serves seeks, paces playback on the steady clock and
// publishes every picture that is due for the screen. Between pictures it sleeps until the next
// one is due (or at most 100 ms); a seek, play, pause, stop or a new picture format wakes it at once. It starts paused on frame 0 (the shared
// state's first seek request), loops to the start when playback reaches the end, and ends when
// told to stop. Its failures reach no one but the log: the UI then shows no picture.

#include <chrono>

#include "recording/frame_decoder.hpp"
#include "recording/native_player.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/picture_repaint.hpp"

namespace recording::native_player {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPausedPass = std::chrono::milliseconds(100);
// While playing late, at most this many due frames in a row are decoded without being shown.
constexpr int kMaxSkipped = 4;

class Worker {
public:
    Worker(NativePlayerShared& s, FrameDecoder& d) : s_(s), d_(d) {}

    void run() {
        while (!s_.stop.load()) {
            const bool want_playing = s_.playing.load();
            if (want_playing != playing_) {
                playing_ = want_playing;
                s_.worker_playing.store(playing_);
                if (playing_) restart_clock(shown_seconds_);
            }
            if (const auto seek = take_seek()) seek_frame(*seek);
            if (const uint64_t f = s_.picture_format.load(); f != format_) {
                format_ = f;
                stale_ = true;  // the frame on screen, anew in the new format
            }
            if (stale_ && s_.visible.load()) publish();

            Clock::time_point deadline = Clock::now() + kPausedPass;
            if (playing_) {
                if (!play_step()) continue;  // more work is due at once
                // Asleep until the next frame is due: a seek, pause or stop wakes the wait.
                deadline = std::min(Clock::now() + kPausedPass, due_);
            }
            std::unique_lock lock(s_.seek_mutex);
            s_.wake.wait_until(lock, deadline, [&] {
                return s_.stop.load() || s_.pending_seek.has_value() || s_.playing.load() != playing_ ||
                       s_.picture_format.load() != format_;
            });
        }
    }

private:
    std::optional<uint32_t> take_seek() {
        std::lock_guard lock(s_.seek_mutex);
        return std::exchange(s_.pending_seek, std::nullopt);
    }

    double media_now() const {
        return origin_media_ + std::chrono::duration<double>(Clock::now() - origin_).count();
    }
    void restart_clock(double media) {
        origin_ = Clock::now();
        origin_media_ = media;
    }

    // Decodes from the key frame before `frame` up to it and shows it.
    void seek_frame(uint32_t frame) {
        const double fd = s_.frame_duration;
        const double start = static_cast<double>(frame) * fd;
        waiting_frame_ = false;
        loop_at_.reset();
        if (!d_.seek(start + 0.5 * fd)) return;
        bool found = false;
        for (;;) {
            const auto r = d_.next();
            if (!r || !*r) break;
            found = true;
            if (d_.frame_seconds() >= start - 0.5 * fd) break;
        }
        if (!found) return;
        seek_issued_ = true;
        show();
        restart_clock(shown_seconds_);
    }

    // One step of playback; false when it should run again without waiting.
    bool play_step() {
        if (loop_at_) {
            if (media_now() < *loop_at_) {
                due_ = origin_ + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(*loop_at_ - origin_media_));
                return true;
            }
            loop_at_.reset();
            s_.ended.store(false);
            if (!d_.seek(0.0)) return true;
            restart_clock(0.0);
        }
        if (!waiting_frame_) {
            const auto r = d_.next();
            if (!r || !*r) {
                // The end (or a damaged tail): the last picture stays for its frame's time, then
                // playback starts over.
                s_.ended.store(true);
                loop_at_ = shown_seconds_ + s_.frame_duration;
                return false;
            }
            waiting_frame_ = true;
        }
        const double now = media_now();
        const double t = d_.frame_seconds();
        if (t > now) {
            due_ = origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t - origin_media_));
            return true;
        }
        waiting_frame_ = false;
        if (now - t > 1.5 * s_.frame_duration && skipped_ < kMaxSkipped) {
            ++skipped_;  // late: a newer frame is already due
            return false;
        }
        skipped_ = 0;
        show();
        return false;
    }

    // The current frame becomes the one on screen. Its index is stored before the picture is
    // published, so the frame the picture wakes shows the index that goes with it.
    void show() {
        shown_seconds_ = d_.frame_seconds();
        d_.keep_current();
        // A paused seek keeps the index it stored.
        if (playing_ || !seek_issued_) {
            s_.current_frame.store(frame_at(shown_seconds_, s_.frame_duration, s_.frame_count));
            seek_issued_ = false;
        }
        if (s_.visible.load()) {
            publish();
        } else {
            stale_ = true;
        }
    }

    // Converts the frame on screen to the format the UI asks for and hands it over.
    void publish() {
        stale_ = false;
        if (!d_.to_picture(work_, unpack_picture_format(format_))) return;
        s_.pictures.publish(work_);
        util::request_picture_repaint();
    }

    NativePlayerShared& s_;
    FrameDecoder& d_;
    VideoPicture work_;
    uint64_t format_ = 0;  // the picture format of the last publish (pack_picture_format)
    bool playing_ = false;
    bool seek_issued_ = false;
    bool waiting_frame_ = false;  // the decoder holds a frame not shown yet
    bool stale_ = false;          // the frame on screen is not published (hidden, or a new format)
    int skipped_ = 0;
    double shown_seconds_ = 0.0;
    std::optional<double> loop_at_;
    Clock::time_point origin_ = Clock::now();
    double origin_media_ = 0.0;
    Clock::time_point due_ = Clock::now();
};

}  // namespace

void player_thread(std::filesystem::path path, std::shared_ptr<NativePlayerShared> shared) {
    shared->started.store(true);
    auto decoder = FrameDecoder::open(path, 0);
    if (!decoder) {
        shared->failed.store(true);
        util::logger("recording").warn("video player: {}", decoder.error());
        return;
    }
    if ((*decoder)->width() == 0 || (*decoder)->height() == 0) {
        shared->failed.store(true);
        util::logger("recording").warn("video player: the video has no picture size");
        return;
    }
    Worker(*shared, **decoder).run();
}

}  // namespace recording::native_player
