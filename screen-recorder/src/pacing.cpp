/*
 * Maps slot and frame numbers to times and back, working from the start each time so that rounding
 * errors do not add up. run_frame_loop repeats three steps on a Pacer: wait for the slot, call the
 * handler, then advance, which may jump ahead.
 */
#include "screen-recorder/src/pacing.hpp"

#include <algorithm>

namespace screen_recorder {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kCoarseWaitAboveNs = 2'000'000;

}  // namespace

int64_t frame_time_100ns(uint64_t index, uint32_t fps) {
    // The product can exceed 64 bits, so it is formed in 128 and the quotient is capped at
    // INT64_MAX.
    const unsigned __int128 t = static_cast<unsigned __int128>(index) * kTicks100nsPerSecond / effective_fps(fps);
    return t > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(t);
}

int64_t frame_duration_100ns(uint64_t index, uint32_t fps) {
    return frame_time_100ns(index + 1, fps) - frame_time_100ns(index, fps);
}

Pacer::Pacer(Clock& clock, uint32_t fps) : clock_(clock), fps_(effective_fps(fps)), start_(clock.now_ns()) {}

int64_t Pacer::due_ns(uint64_t slot) const {
    const __int128 offset = static_cast<__int128>(slot) * kNsPerSecond / fps_;
    const __int128 due = start_ + offset;
    return due > INT64_MAX ? INT64_MAX : static_cast<int64_t>(due);
}

uint64_t Pacer::slots_elapsed(int64_t now) const {
    if (now <= start_) return 0;
    const __int128 n = static_cast<__int128>(now - start_) * fps_ / kNsPerSecond;
    return static_cast<uint64_t>(n);
}

bool Pacer::wait_for_slot(const std::atomic<bool>& stop) {
    const int64_t due = due_ns(frame_slots_);
    for (;;) {
        const int64_t now = clock_.now_ns();
        // Tested before the stop flag, so a slot already due returns true even when stop is set;
        // run_frame_loop checks the flag itself beforehand.
        if (now >= due) return true;
        const int64_t remaining = due - now;
        if (remaining > kCoarseWaitAboveNs) {
            clock_.sleep_step();
        } else {
            clock_.wait_briefly(remaining);
        }
        if (stop.load(std::memory_order_acquire)) return false;
    }
}

void Pacer::advance(bool written) {
    if (written) ++frames_written_;
    // The max guarantees progress when the clock is still within the current slot. If slot 3 was
    // handled and the clock has reached slot 6, next is 6 and slots 4 and 5 count as skipped.
    const uint64_t next = std::max(frame_slots_ + 1, slots_elapsed(clock_.now_ns()));
    slots_skipped_ += next - (frame_slots_ + 1);
    frame_slots_ = next;
}

RecResult<LoopCounts> run_frame_loop(Clock& clock, uint32_t fps, std::optional<uint64_t> max_frames,
                                     const std::atomic<bool>& stop, const SlotHandler& on_slot) {
    Pacer pacer(clock, fps);
    for (;;) {
        if (stop.load(std::memory_order_acquire)) break;
        // The limit counts slots, so dropped and skipped ones use it up too.
        if (max_frames && pacer.frame_slots() >= *max_frames) break;
        if (!pacer.wait_for_slot(stop)) break;
        auto written = on_slot(pacer.frames_written());
        if (!written) return std::unexpected(std::move(written).error());
        pacer.advance(*written);
    }
    return LoopCounts{pacer.frame_slots(), pacer.frames_written(), pacer.slots_skipped()};
}

}  // namespace screen_recorder
