/*
 * Controls a video worker thread from the UI side. `start` probes the file, fills the shared
 * state, launches the worker and waits for its started flag before handing out the handle that
 * owns the thread. From then on requests travel through atomics and a single seek slot, with a
 * notify under `seek_mutex` so that a sleeping worker takes them up. Destruction sets the stop
 * flag and gives the thread away to be joined elsewhere.
 */
#include "recording/native_player.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "recording/video_length.hpp"
#include "util/background_job.hpp"

namespace recording {

namespace {

constexpr int kStartPolls = 400;
constexpr auto kStartPollSleep = std::chrono::milliseconds(5);

}  // namespace

void NativePlayer::set_playing(bool p) {
    shared_->playing.store(p);
    // The worker tests its wait condition under this mutex. Without the lock, the notify could
    // fall between that test and the sleep and be lost until the wait times out.
    std::lock_guard lock(shared_->seek_mutex);
    shared_->wake.notify_one();
}

void NativePlayer::set_picture_format(const PictureFormat& f) {
    const uint64_t packed = pack_picture_format(f);
    if (shared_->picture_format.exchange(packed) == packed) return;
    std::lock_guard lock(shared_->seek_mutex);
    shared_->wake.notify_one();
}

NativePlayer::~NativePlayer() {
    if (!shared_) return;  // moved from
    shared_->stop.store(true);
    {
        std::lock_guard lock(shared_->seek_mutex);
        shared_->wake.notify_all();
    }
    native_player::cleanup_worker(std::move(path_), std::move(worker_));
}

namespace native_player {

uint32_t frame_at(double seconds, double frame_duration, uint32_t frame_count) {
    if (!std::isfinite(seconds) || !(seconds > 0.0)) return 0;
    const uint32_t last = frame_count == 0 ? 0 : frame_count - 1;
    const double index = std::round(seconds / frame_duration);
    // Compared as a double, so an index too large for uint32_t never reaches the cast. At 0.04 s
    // per frame, 1.0 s gives 25, or 19 when there are 20 frames.
    if (!(index < static_cast<double>(last))) return last;  // also NaN from a zero duration
    return static_cast<uint32_t>(index);
}

void seek_to_frame(NativePlayer& player, uint32_t frame) {
    NativePlayerShared& s = player.shared();
    const uint32_t last = s.frame_count == 0 ? 0 : s.frame_count - 1;
    const uint32_t f = std::min(frame, last);
    // While paused, the worker keeps this index after the seek instead of deriving one from the
    // decoded frame's time.
    s.current_frame.store(f);
    std::lock_guard lock(s.seek_mutex);
    s.pending_seek = f;
    s.wake.notify_one();
}

util::Result<NativePlayer> start(std::filesystem::path path, uint32_t fallback_frame_count, uint32_t fallback_fps) {
    const VideoFormat format = QRV_TRY(probe_video_format(path, fallback_fps));
    auto shared = std::make_shared<NativePlayerShared>();
    if (const auto timing = probe_mp4_timing(path)) {
        shared->frame_duration = timing->frame_duration;
        shared->frame_count = timing->sample_count;
    } else {
        shared->frame_duration = 1.0 / static_cast<double>(std::max<uint32_t>(format.fps, 1));
        shared->frame_count = fallback_frame_count;
    }
    shared->video_width = format.width;
    shared->video_height = format.height;

    // The plain fields above must be set before this, as the worker reads them without a lock. It
    // gets its own copy of the path, since the original moves into the handle.
    std::thread worker = util::spawn_named("quorvalen-native-player",
                                           [p = path, shared] { player_thread(p, shared); });
    if (!worker.joinable()) return util::fail("spawn native player worker: {}", std::strerror(EAGAIN));
    for (int i = 0; i <= kStartPolls && !shared->started.load(); ++i) {
        if (i < kStartPolls) std::this_thread::sleep_for(kStartPollSleep);
    }
    if (!shared->started.load()) {
        // Never left running behind the caller's back: told to stop, then joined.
        shared->stop.store(true);
        {
            std::lock_guard lock(shared->seek_mutex);
            shared->wake.notify_all();
        }
        worker.join();
        return util::fail("native player worker never started");
    }
    return NativePlayer(std::move(path), std::move(shared), std::move(worker));
}

}  // namespace native_player

}  // namespace recording
