/*
 * Checks the frame time arithmetic and the frame loop on a fake clock, so due times can be
 * compared to the nanosecond without real waiting. The loop keeps two counts apart: slots follow
 * the clock, while the index given to the handler follows the frames written. Most loop tests go
 * through run(), which notes the time and index of each handler call; those that need a handler
 * that drops or fails call run_frame_loop directly.
 */
#include "screen-recorder/src/pacing.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.hpp"

namespace screen_recorder {
namespace {

using testing::FakeClock;

struct Call {
    int64_t at_ns;   // clock time relative to the loop's start
    uint64_t index;  // frame index handed to the handler
};

// A duration is the difference of two floored frame times, so the lost fractions come back: the
// third frame lasts 1'000'000 - 666'666 = 333'334.
TEST(FrameTime, DurationsFollowTheWrittenCountAt30Fps) {
    const int64_t expected_durations[] = {333'333, 333'333, 333'334, 333'333, 333'333, 333'334};
    for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(frame_duration_100ns(i, 30), expected_durations[i]) << i;
    EXPECT_EQ(frame_time_100ns(0, 30), 0);
    EXPECT_EQ(frame_time_100ns(1, 30), 333'333);
    EXPECT_EQ(frame_time_100ns(2, 30), 666'666);
    EXPECT_EQ(frame_time_100ns(3, 30), 1'000'000);
}

// Because the differences telescope, rounding never adds up. At 7 fps, seven frames make exactly
// 10'000'000 although one alone is not a whole number of units.
TEST(FrameTime, SumOfDurationsIsTheFlooredTotal) {
    for (uint32_t fps : {1u, 7u, 24u, 25u, 30u, 60u, 255u}) {
        int64_t sum = 0;
        for (uint64_t i = 0; i < 1000; ++i) {
            sum += frame_duration_100ns(i, fps);
            ASSERT_EQ(sum, static_cast<int64_t>((i + 1) * 10'000'000 / fps)) << "fps " << fps << " frame " << i;
        }
    }
    // Zero fps is treated as 1; a huge index does not overflow.
    EXPECT_EQ(frame_time_100ns(2, 0), 20'000'000);
    // The product is about 1.1e19, which fits in uint64_t but not in int64_t, so it has to be
    // formed unsigned; only the quotient is converted.
    EXPECT_EQ(frame_time_100ns(uint64_t{1} << 40, 30), static_cast<int64_t>(((uint64_t{1} << 40) * 10'000'000) / 30));
}

struct LoopRun {
    LoopCounts counts;
    std::vector<Call> calls;
};

// The handler reports every frame as written, so a slot missing from the written count was skipped
// by the loop. `during` gets the zero-based call number and may move the clock or set `stop`.
LoopRun run(FakeClock& clock, uint32_t fps, std::optional<uint64_t> max_frames, std::atomic<bool>& stop,
            const std::function<void(uint64_t call_number)>& during = {}) {
    LoopRun r;
    const int64_t start = clock.t;
    auto counts = run_frame_loop(clock, fps, max_frames, stop, [&](uint64_t index) -> RecResult<bool> {
        // Noted before `during` runs, so time spent there shows up in the next call and not in
        // this one.
        r.calls.push_back({clock.t - start, index});
        if (during) during(r.calls.size() - 1);
        return true;
    });
    EXPECT_TRUE(counts.has_value());
    if (counts) r.counts = *counts;
    return r;
}

TEST(Pacer, FramesAreHandledExactlyWhenTheirSlotIsDue) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    const LoopRun r = run(clock, 30, 10, stop);
    ASSERT_EQ(r.calls.size(), 10u);
    // Due times are computed from the loop's start, not by adding up a rounded interval: slot 1 is
    // at 33'333'333 ns and slot 3 at exactly 100'000'000.
    for (uint64_t n = 0; n < 10; ++n) {
        EXPECT_EQ(r.calls[n].at_ns, static_cast<int64_t>(n * 1'000'000'000 / 30)) << n;
        EXPECT_EQ(r.calls[n].index, n);
    }
    EXPECT_EQ(r.counts.frame_slots, 10u);
    EXPECT_EQ(r.counts.frames_written, 10u);
}

// Slot 0 is due at once, and the limit is checked before the wait for slot 1, so the clock is
// never asked to wait.
TEST(Pacer, FirstSlotNeedsNoWaitAndOneFrameLimitEndsBeforeWaiting) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    const LoopRun r = run(clock, 30, 1, stop);
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].at_ns, 0);
    EXPECT_EQ(clock.sleep_steps + clock.brief_waits, 0);
    EXPECT_EQ(r.counts.frame_slots, 1u);
    EXPECT_EQ(r.counts.frames_written, 1u);
}

// Frame 2 ends at 200 + 530 = 730 ms. Slot 7, due at 700, is the latest one already due and is
// handled late with index 3; slot 8 is on time again at 800. The limit of 10 counts slots, here 6
// written and 4 skipped.
TEST(Pacer, StallSkipsMissedSlotsAndKeepsIndicesContiguous) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    // 10 fps: slot n is due at n × 100 ms. Handling frame 2 (at 200 ms) takes 530 ms.
    const LoopRun r = run(clock, 10, 10, stop, [&](uint64_t call) {
        if (call == 2) clock.t += 530'000'000;
    });
    const std::vector<int64_t> at_ms = {0, 100, 200, 730, 800, 900};
    ASSERT_EQ(r.calls.size(), at_ms.size());
    for (size_t i = 0; i < at_ms.size(); ++i) {
        EXPECT_EQ(r.calls[i].at_ns, at_ms[i] * 1'000'000) << i;
        EXPECT_EQ(r.calls[i].index, i) << "written frames keep a gap-free time line";
    }
    EXPECT_EQ(r.counts.frame_slots, 10u);
    EXPECT_EQ(r.counts.frames_written, 6u);
    EXPECT_EQ(r.counts.slots_skipped, 4u) << "slots 3 to 6 passed while frame 2 was handled";
}

TEST(Pacer, StopDuringTheWaitEndsWithoutWritingThatSlot) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    const int64_t start = clock.t;
    // Stop 10 ms before slot 3 of 10 fps is due.
    clock.after_wait = [&] {
        if (clock.t - start >= 290'000'000) stop = true;
    };
    const LoopRun r = run(clock, 10, std::nullopt, stop);
    EXPECT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.counts.frame_slots, 3u);
    EXPECT_EQ(r.counts.frames_written, 3u);
    // Ending before 300 ms shows that the flag is looked at between the steps of a wait, not only
    // when the slot is due.
    EXPECT_LT(clock.t - start, 300'000'000);
}

// The flag is checked even before slot 0, which needs no wait.
TEST(Pacer, StopAlreadySetWritesNothing) {
    FakeClock clock;
    std::atomic<bool> stop{true};
    const LoopRun r = run(clock, 30, std::nullopt, stop);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.counts.frame_slots, 0u);
    EXPECT_EQ(r.counts.frames_written, 0u);
}

TEST(Pacer, ZeroFpsIsPacedAsOnePerSecond) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    const LoopRun r = run(clock, 0, 3, stop);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[1].at_ns, 1'000'000'000);
    EXPECT_EQ(r.calls[2].at_ns, 2'000'000'000);
}

// Slot 1 is 100 ms away: 98 steps bring it to 2 ms, and the single brief wait covers the rest.
TEST(Pacer, CoarseStepsUntilTwoMillisecondsRemainThenOneBriefWait) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    (void)run(clock, 10, 2, stop);  // one wait of 100 ms
    EXPECT_EQ(clock.sleep_steps, 98);
    EXPECT_EQ(clock.brief_waits, 1);
}

// A handler returning false consumes the slot but not the index, so the next call gets the same
// index again. Six slots therefore yield 0, 0, 1, 1, 2, 2 and three written frames, and the limit
// still ends the loop at six.
TEST(Pacer, DroppedFramesAdvanceSlotsButNotTheWrittenCount) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    std::vector<uint64_t> indices;
    auto counts = run_frame_loop(clock, 30, 6, stop, [&](uint64_t index) -> RecResult<bool> {
        indices.push_back(index);
        return indices.size() % 2 == 0;  // every other frame is dropped
    });
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->frame_slots, 6u);
    EXPECT_EQ(counts->frames_written, 3u);
    EXPECT_EQ(counts->slots_skipped, 0u) << "a dropped frame is not a late slot";
    EXPECT_EQ(indices, (std::vector<uint64_t>{0, 0, 1, 1, 2, 2}));
}

// With no frame limit and no stop, the error is the only thing that ends this loop. The result
// then holds the handler's error in place of counts, and the handler is not called again.
TEST(Pacer, HandlerErrorEndsTheLoopWithThatError) {
    FakeClock clock;
    std::atomic<bool> stop{false};
    int calls = 0;
    auto counts = run_frame_loop(clock, 30, std::nullopt, stop, [&](uint64_t) -> RecResult<bool> {
        if (++calls == 3) return rec_fail("encoder broke");
        return true;
    });
    ASSERT_FALSE(counts);
    EXPECT_EQ(counts.error().display(), "encoder broke");
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace screen_recorder
