#pragma once
// Frame pacing: turns wall-clock time into numbered frame slots so that the recorded video has
// a constant frame rate however often the screen changes. Slot n is due n / fps after the
// start. A loop that falls behind skips the slots it missed (it never produces two frames for
// one slot to catch up), so written frames form a gap-free time line and the file is
// stretched afterwards when slots were skipped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "screen-recorder/src/clock.hpp"
#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

inline constexpr int64_t kTicks100nsPerSecond = 10'000'000;

// The frame rate every part of the recorder works with: a requested 0 counts as 1.
[[nodiscard]] constexpr uint32_t effective_fps(uint32_t fps) { return fps == 0 ? 1 : fps; }

// Presentation time of written frame `index` in 100-ns units: index × 10^7 / max(fps, 1).
[[nodiscard]] int64_t frame_time_100ns(uint64_t index, uint32_t fps);
// Its duration: the next frame's time minus this one's (at 30 fps: 333,333, 333,333, 333,334).
[[nodiscard]] int64_t frame_duration_100ns(uint64_t index, uint32_t fps);

class Pacer {
public:
    // Starts at the clock's current time. An fps of 0 is paced as 1.
    Pacer(Clock& clock, uint32_t fps);

    // Waits until slot `frame_slots()` is due: coarse steps while more than 2 ms remain, then
    // one brief wait; the stop flag is checked after every step. Returns false when it was set
    // (the slot must then not be written). A slot already due returns at once.
    [[nodiscard]] bool wait_for_slot(const std::atomic<bool>& stop);

    // After a slot was handled: counts the frame when it was written and moves to the next
    // slot, or further to the slot the clock has reached when the loop fell behind (the slots
    // passed over count as skipped).
    void advance(bool written);

    [[nodiscard]] uint64_t frame_slots() const { return frame_slots_; }
    [[nodiscard]] uint64_t frames_written() const { return frames_written_; }
    [[nodiscard]] uint64_t slots_skipped() const { return slots_skipped_; }
    [[nodiscard]] uint32_t fps() const { return fps_; }

private:
    [[nodiscard]] int64_t due_ns(uint64_t slot) const;
    [[nodiscard]] uint64_t slots_elapsed(int64_t now) const;

    Clock& clock_;
    uint32_t fps_;
    int64_t start_;
    uint64_t frame_slots_ = 0;
    uint64_t frames_written_ = 0;
    uint64_t slots_skipped_ = 0;
};

// Every slot is either written, dropped by its handler or skipped because the loop was late.
struct LoopCounts {
    uint64_t frame_slots = 0;
    uint64_t frames_written = 0;
    uint64_t slots_skipped = 0;
};

// Handles one due slot. `index` is the number of frames written so far (the index the frame
// gets if it is written). Returns whether the frame was written, or the error that ends the loop.
using SlotHandler = std::function<RecResult<bool>(uint64_t index)>;

// The paced frame loop shared by both encoding paths. Ends when the stop flag is set (at the
// top of an iteration or during a wait) or when `max_frames` slots have passed.
[[nodiscard]] RecResult<LoopCounts> run_frame_loop(Clock& clock, uint32_t fps,
                                                   std::optional<uint64_t> max_frames,
                                                   const std::atomic<bool>& stop,
                                                   const SlotHandler& on_slot);

}  // namespace screen_recorder
