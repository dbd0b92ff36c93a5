#pragma once
// The thumbnail strip of a video: a fixed number of slots spread evenly over the video, filled
// coarse to fine by the thread "quorvalen-thumb-extractor", and the choice of the thumbnail
// that best shows a frame (the nearest filled slot). The GUI turns slots into textures.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace recording {

struct Thumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // alpha always 255
};

// Shared by the extractor thread and the UI; every field under `mutex`.
struct ThumbnailSlots {
    std::mutex mutex;
    std::vector<std::optional<Thumbnail>> slots;
    uint32_t thumb_width = 0;  // 0 until the thread has read the video's size
    uint32_t thumb_height = 0;
    uint32_t frame_count = 0;
    uint32_t slot_count = 0;
};

class ThumbnailExtractor {
public:
    // Starts the thread; when it cannot start, the slots simply stay empty.
    ThumbnailExtractor(std::filesystem::path path, double frame_duration, uint32_t frame_count);
    // Stops the thread (it finishes the slot it is decoding first) and joins it.
    ~ThumbnailExtractor();
    ThumbnailExtractor(const ThumbnailExtractor&) = delete;
    ThumbnailExtractor& operator=(const ThumbnailExtractor&) = delete;

    void stop();
    [[nodiscard]] ThumbnailSlots& slots() { return *slots_; }
    // True once the thread has ended (all slots tried, stopped, or failed to open the file).
    [[nodiscard]] bool finished() const { return finished_->load(); }

private:
    std::shared_ptr<ThumbnailSlots> slots_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> finished_;
    std::thread thread_;
};

// min(500, max(frame_count, 1), max(50, 5 × ⌈frame_count / fps⌉)) with the whole rate of the
// frame duration.
[[nodiscard]] uint32_t thumbnail_slot_count(double frame_duration, uint32_t frame_count);

// Slot 0, the last slot, then interval midpoints breadth first (9 slots: 0 8 4 2 6 1 3 5 7).
[[nodiscard]] std::vector<uint32_t> thumbnail_fill_order(uint32_t slot_count);

// Thumbnail size of a video: at most 192 wide, even sides, at least 2 high; 192 × 108 when
// the video's size is unknown.
[[nodiscard]] std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t video_width, uint32_t video_height);

// The frame a slot shows: s × (frames − 1) / (slots − 1), 0 below 2 frames or slots.
[[nodiscard]] uint32_t slot_target_frame(uint32_t slot, uint32_t slot_count, uint32_t frame_count);

// The filled slot that best shows `frame`, or none. Takes the slots' mutex.
[[nodiscard]] std::optional<uint32_t> slot_for_frame(ThumbnailSlots& slots, uint32_t frame);
// The same, for a caller that holds the mutex.
[[nodiscard]] std::optional<uint32_t> slot_for_frame_locked(const ThumbnailSlots& slots, uint32_t frame);

}  // namespace recording
