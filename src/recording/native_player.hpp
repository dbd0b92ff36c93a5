#pragma once
// The video player of the canvas backdrop. A worker thread, "quorvalen-native-player", decodes
// the file, paces playback, serves seeks and publishes each picture due for the screen in a
// frame slot; the UI thread uploads the newest picture to a texture and draws it in the canvas.
// The UI steers the worker only through the shared state below and never waits for it:
// destroying a player hands the join (and the deletion of a temporary file this process made)
// to a short-lived clean-up thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "recording/video_frame_slot.hpp"
#include "util/result.hpp"

namespace recording {

// State shared by the handle and its worker; lives until the last of them lets go.
struct NativePlayerShared {
    double frame_duration = 0.0;  // seconds per frame; fixed
    uint32_t frame_count = 0;     // fixed
    uint32_t video_width = 0;     // fixed
    uint32_t video_height = 0;    // fixed

    std::atomic<uint32_t> current_frame{0};  // the frame on screen as the UI is to know it
    std::mutex seek_mutex;
    std::optional<uint32_t> pending_seek{0};  // one slot; a newer request overwrites; under seek_mutex
    std::condition_variable wake;              // used with seek_mutex

    std::atomic<bool> visible{false};  // false: the worker publishes no pictures
    // The pictures the UI wants (pack_picture_format); a change republishes the frame on screen.
    std::atomic<uint64_t> picture_format{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    // The play state the worker runs by: it takes `playing` at its next pass, so once this reads
    // false after a pause, the frame on screen no longer moves on.
    std::atomic<bool> worker_playing{false};
    std::atomic<bool> started{false};  // the worker thread runs
    std::atomic<bool> ended{false};    // playback reached the end (consumed by the worker)
    std::atomic<bool> failed{false};   // the worker could not open the file for decoding

    VideoFrameSlot pictures;
};

class NativePlayer {
public:
    NativePlayer(std::filesystem::path path, std::shared_ptr<NativePlayerShared> shared, std::thread worker)
        : path_(std::move(path)), shared_(std::move(shared)), worker_(std::move(worker)) {}
    ~NativePlayer();
    NativePlayer(NativePlayer&&) noexcept = default;
    NativePlayer& operator=(NativePlayer&&) = delete;
    NativePlayer(const NativePlayer&) = delete;
    NativePlayer& operator=(const NativePlayer&) = delete;

    void set_visible(bool v) { shared_->visible.store(v); }
    // Asks for pictures of this size and layout from now on; the worker converts the frame on
    // screen anew when it changes.
    void set_picture_format(const PictureFormat& f);
    void set_playing(bool p);
    [[nodiscard]] bool is_playing() const { return shared_->playing.load(); }
    [[nodiscard]] uint32_t current_frame() const { return shared_->current_frame.load(); }
    [[nodiscard]] uint32_t frame_count() const { return shared_->frame_count; }
    [[nodiscard]] double frame_duration() const { return shared_->frame_duration; }
    [[nodiscard]] std::pair<uint32_t, uint32_t> video_size() const {
        return {shared_->video_width, shared_->video_height};
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] NativePlayerShared& shared() { return *shared_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<NativePlayerShared> shared_;
    std::thread worker_;
};

namespace native_player {

// Probes the file (size and rate, then its MP4 timing), starts the worker and returns once the
// worker runs (at most 400 polls 5 ms apart; a worker that has not started by then is stopped
// and joined). Without an MP4 timing, the frame duration is 1 / max(fps, 1) and the frame
// count `fallback_frame_count`. Failure texts: the probe's own; "spawn native player worker:
// {}"; "native player worker never started".
[[nodiscard]] util::Result<NativePlayer> start(std::filesystem::path path, uint32_t fallback_frame_count,
                                               uint32_t fallback_fps);

// Clamps `frame` to the last frame (0 without frames), shows it as current at once and asks the
// worker to seek there.
void seek_to_frame(NativePlayer& player, uint32_t frame);

// The frame index a playback position stands for: 0 for a position that is not finite or not
// above 0; t / frame_duration rounded half away from zero, at most the last frame.
[[nodiscard]] uint32_t frame_at(double seconds, double frame_duration, uint32_t frame_count);

// The worker's body.
void player_thread(std::filesystem::path path, std::shared_ptr<NativePlayerShared> shared);

// Joins `worker`, then deletes `path` when this process registered it as a temporary file it
// created (temp_video_files.hpp).
void cleanup_worker(std::filesystem::path path, std::thread worker);

}  // namespace native_player

}  // namespace recording
