/*
 * Plans a video's thumbnail strip and runs the thread that fills it. The constructor fixes the
 * slot count and sizes the slots before the thread starts; the thread then visits them in fill
 * order, while lookups search outward from the slot nearest a frame for one already filled. The
 * thread holds its own shared pointers to the slots and flags, so they live as long as it needs
 * them.
 */
#include "recording/thumbnails.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "recording/thumbnail_extraction.hpp"
#include "recording/video_length.hpp"
#include "util/background_job.hpp"

namespace recording {

uint32_t thumbnail_slot_count(double frame_duration, uint32_t frame_count) {
    const uint64_t fps = whole_fps(frame_duration);
    const uint64_t seconds = (uint64_t{frame_count} + fps - 1) / fps;
    // 450 frames at 30 a second last 15 s, giving max(50, 75) = 75 slots; 20 frames give only 20,
    // one per frame.
    const uint64_t per_second = std::max<uint64_t>(50, 5 * seconds);
    return static_cast<uint32_t>(std::min<uint64_t>({500, std::max<uint64_t>(frame_count, 1), per_second}));
}

std::vector<uint32_t> thumbnail_fill_order(uint32_t slot_count) {
    std::vector<uint32_t> order;
    if (slot_count == 0) return order;
    std::vector<bool> visited(slot_count, false);
    auto visit = [&](uint32_t s) {
        if (!visited[s]) {
            visited[s] = true;
            order.push_back(s);
        }
    };
    const uint32_t last = slot_count - 1;
    visit(0);
    visit(last);
    // First in, first out: wide intervals are split before the narrower ones they produce, so a
    // run stopped early still leaves thumbnails spread over the video.
    std::deque<std::pair<uint32_t, uint32_t>> queue{{0, last}};
    while (!queue.empty()) {
        const auto [a, b] = queue.front();
        queue.pop_front();
        if (b - a <= 1) continue;
        const uint32_t m = a + (b - a) / 2;
        visit(m);
        queue.emplace_back(a, m);
        queue.emplace_back(m, b);
    }
    return order;
}

std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t video_width, uint32_t video_height) {
    if (video_width == 0 || video_height == 0) return {192, 108};
    const uint32_t w = std::min<uint32_t>(video_width, 192);
    // A 1080 × 1920 video gets width 192 and height 341, made even as 340 below.
    const uint64_t h = uint64_t{video_height} * w / video_width;
    const uint32_t height = std::max<uint32_t>(static_cast<uint32_t>(std::min<uint64_t>(h, UINT32_MAX)) & ~1u, 2);
    const uint32_t width = std::max<uint32_t>(w & ~1u, 2);
    return {width, height};
}

uint32_t slot_target_frame(uint32_t slot, uint32_t slot_count, uint32_t frame_count) {
    if (frame_count < 2 || slot_count < 2) return 0;
    // With 100 frames and 50 slots, slot 25 shows frame 25 × 99 / 49 = 50. The product is 64-bit,
    // so it cannot overflow.
    return static_cast<uint32_t>(uint64_t{slot} * (frame_count - 1) / (slot_count - 1));
}

std::optional<uint32_t> slot_for_frame_locked(const ThumbnailSlots& slots, uint32_t frame) {
    const uint64_t n = std::min<uint64_t>(slots.slot_count, slots.slots.size());
    const uint32_t f = slots.frame_count;
    if (n == 0) return std::nullopt;
    int64_t s = 0;
    if (n > 1 && f >= 2) {
        // The inverse of slot_target_frame: with 100 frames and 50 slots, frame 50 gives 24.7,
        // rounded to slot 25. A frame past the end is clamped to the last slot.
        const double exact = static_cast<double>(n - 1) * (static_cast<double>(frame) / static_cast<double>(f - 1));
        s = std::clamp<int64_t>(static_cast<int64_t>(std::round(std::max(exact, 0.0))), 0, static_cast<int64_t>(n - 1));
    }
    if (slots.slots[s]) return static_cast<uint32_t>(s);
    for (int64_t d = 1; s + d < static_cast<int64_t>(n) || s - d >= 0; ++d) {
        // At equal distance the later slot wins: from 5, with only 3 and 7 filled, the answer is
        // 7.
        if (s + d < static_cast<int64_t>(n) && slots.slots[s + d]) return static_cast<uint32_t>(s + d);
        if (s - d >= 0 && slots.slots[s - d]) return static_cast<uint32_t>(s - d);
    }
    return std::nullopt;
}

std::optional<uint32_t> slot_for_frame(ThumbnailSlots& slots, uint32_t frame) {
    std::lock_guard lock(slots.mutex);
    return slot_for_frame_locked(slots, frame);
}

ThumbnailExtractor::ThumbnailExtractor(std::filesystem::path path, double frame_duration, uint32_t frame_count)
    : slots_(std::make_shared<ThumbnailSlots>()),
      stop_(std::make_shared<std::atomic<bool>>(false)),
      finished_(std::make_shared<std::atomic<bool>>(false)) {
    slots_->slot_count = thumbnail_slot_count(frame_duration, frame_count);
    slots_->frame_count = frame_count;
    slots_->slots.resize(slots_->slot_count);
    thread_ = util::spawn_named("quorvalen-thumb-extractor",
                                [path = std::move(path), frame_duration, slots = slots_, stop = stop_, done = finished_] {
                                    extract_thumbnails(path, frame_duration, *slots, *stop);
                                    // Set before the repaint is requested, so that a redraw it
                                    // causes already sees finished() true.
                                    done->store(true);
                                    util::request_repaint();
                                });
    if (!thread_.joinable()) finished_->store(true);
}

void ThumbnailExtractor::stop() {
    stop_->store(true);
    // A joined thread is no longer joinable, so the destructor may call stop() again after an
    // explicit call.
    if (thread_.joinable()) thread_.join();
}

ThumbnailExtractor::~ThumbnailExtractor() { stop(); }

}  // namespace recording
