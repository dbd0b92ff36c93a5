// When the screen copies of a capture are taken: at once when nothing is in the way, else
// after 3 frames and 0.18 s; the second copy 3 serviced frames and 0.1 s after the first; and a
// request that comes while a capture is in progress waits for it instead of replacing it.

#include "app/capture/schedule.hpp"
#include "app/cases/save_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using app::CaptureCommandAction;
using app::CaptureCommandInputs;
using app::CaptureCommandState;

TEST(DeferredAction, DueAfterThreeFramesAndTheDelay) {
    struct Case {
        const char* name;
        std::vector<double> frame_times;  // input time of each frame after the deferring one
        int due_at;                       // index of the frame that runs it, -1 none
    };
    // Deferred at t = 10.0 with 0.22 s.
    const Case cases[] = {
        {"time already passed: third frame", {10.5, 10.6, 10.7, 10.8}, 2},
        {"fast frames wait for the time", {10.01, 10.02, 10.03, 10.1, 10.219, 10.22}, 5},
        {"due time exactly", {10.1, 10.2, 10.22}, 2},
        {"never due in two frames", {20.0, 21.0}, -1},
    };
    for (const Case& c : cases) {
        app::DeferredAction a;
        a.defer(10.0, app::kSaveScreenDelay);
        int ran = -1;
        for (size_t i = 0; i < c.frame_times.size(); ++i) {
            if (a.take_if_due(c.frame_times[i])) {
                ran = static_cast<int>(i);
                break;
            }
        }
        EXPECT_EQ(ran, c.due_at) << c.name;
        EXPECT_EQ(a.pending, ran < 0) << c.name;
    }
    app::DeferredAction idle;
    EXPECT_FALSE(idle.take_if_due(100));
}

struct Frame {
    bool click = false;
    CaptureCommandInputs in;
};

std::vector<CaptureCommandAction> run(std::vector<Frame> frames, CaptureCommandState& state) {
    std::vector<CaptureCommandAction> out;
    for (Frame& f : frames) {
        bool requested = f.click;
        out.push_back(app::capture_command_step(requested, state, f.in));
        EXPECT_FALSE(requested) << "the request is always taken";
    }
    return out;
}

TEST(CaptureCommand, RunsAtOnceOrWaitsForTheOverlaysToGo) {
    using A = CaptureCommandAction;
    {
        CaptureCommandState s;
        EXPECT_EQ(run({{true, {1.0}}}, s), (std::vector<A>{A::CaptureNow}));
    }
    {
        CaptureCommandState s;
        CaptureCommandInputs no_mode{1.0};
        no_mode.storage_mode_chosen = false;
        EXPECT_EQ(run({{true, no_mode}, {false, {1.1}}}, s), (std::vector<A>{A::OpenStorageChoice, A::None}));
    }
    {
        // Strip on screen at the click: frames 1 and 2 wait, frame 3 is past 0.18 s and runs.
        CaptureCommandState s;
        CaptureCommandInputs strip{1.0};
        strip.strip_on_screen = true;
        EXPECT_EQ(run({{true, strip}, {false, {1.1}}, {false, {1.15}}, {false, {1.2}}, {false, {1.3}}}, s),
                  (std::vector<A>{A::Wait, A::Wait, A::Wait, A::CaptureNow, A::None}));
    }
    {
        // A selection frame or caret on the canvas: painted away while the request waits.
        CaptureCommandState s;
        CaptureCommandInputs editing{1.0};
        editing.editing_state_shown = true;
        EXPECT_EQ(run({{true, editing}, {false, {1.1}}, {false, {1.15}}, {false, {1.2}}}, s),
                  (std::vector<A>{A::Wait, A::Wait, A::Wait, A::CaptureNow}));
    }
    {
        // Video backdrop and a high frame rate: the 0.18 s decide.
        CaptureCommandState s;
        CaptureCommandInputs video{1.0};
        video.video_background = true;
        EXPECT_EQ(run({{true, video}, {false, {1.01}}, {false, {1.02}}, {false, {1.03}}, {false, {1.18}}}, s),
                  (std::vector<A>{A::Wait, A::Wait, A::Wait, A::Wait, A::CaptureNow}));
    }
}

TEST(CaptureCommand, SecondRequestWaitsForTheCaptureInProgress) {
    using A = CaptureCommandAction;
    CaptureCommandState s;
    CaptureCommandInputs pending{1.0};
    pending.capture_pending = true;
    CaptureCommandInputs pending_later = pending;
    pending_later.now = 2.0;
    // First click captured at once (its second copy now pending); a second click while it
    // waits is deferred and kept waiting until the first capture is done, then runs.
    EXPECT_EQ(run({{true, {0.9}}, {true, pending}, {false, pending_later}, {false, pending_later},
                   {false, pending_later}, {false, {2.1}}},
                  s),
              (std::vector<A>{A::CaptureNow, A::Wait, A::Wait, A::Wait, A::Wait, A::CaptureNow}));

    // Three clicks while the strip is shown: one capture each, one after another.
    CaptureCommandState q;
    CaptureCommandInputs strip{1.0};
    strip.strip_on_screen = true;
    std::vector<Frame> frames = {{true, strip}, {true, {1.01}}, {true, {1.02}}};
    for (int i = 0; i < 20; ++i) frames.push_back({false, {1.1 + 0.1 * i}});
    const auto actions = run(frames, q);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), A::CaptureNow), 3);
    EXPECT_EQ(actions.back(), A::None);
}

TEST(PendingCapture, SecondCopyComesTwoFramesLaterAndNotBefore100ms) {
    std::optional<app::PendingCapture> slot;
    platform::CapturedImage first;
    first.width = 1;
    EXPECT_FALSE(app::store_pending_capture(slot, first, true, 5.0));
    // The accepting frame is serviced too and counts as the first frame.
    EXPECT_FALSE(app::take_due_capture(slot, 5.0));
    EXPECT_FALSE(app::take_due_capture(slot, 5.2));
    auto due = app::take_due_capture(slot, 5.2);
    ASSERT_TRUE(due);
    EXPECT_FALSE(slot);
    EXPECT_EQ(due->image.width, 1u);
    EXPECT_TRUE(due->include);

    // Fast frames: the 0.1 s decides.
    EXPECT_FALSE(app::store_pending_capture(slot, first, false, 7.0));
    for (double t : {7.0, 7.01, 7.02, 7.05}) EXPECT_FALSE(app::take_due_capture(slot, t)) << t;
    auto late = app::take_due_capture(slot, 7.1);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->from_capture_command);

    // A capture stored over a pending one hands the earlier one back instead of dropping it.
    platform::CapturedImage second;
    second.width = 2;
    EXPECT_FALSE(app::store_pending_capture(slot, first, true, 9.0));
    auto displaced = app::store_pending_capture(slot, second, true, 9.05);
    ASSERT_TRUE(displaced);
    EXPECT_EQ(displaced->image.width, 1u);
    EXPECT_EQ(slot->image.width, 2u);
}

TEST(ScreenActionsInFlight, AWaitingActionCountsAsASaveUntilItRunsOrIsDropped) {
    const auto in_flight = [] { return app::save_jobs_in_flight().load(); };
    ASSERT_EQ(in_flight(), 0u);
    {
        app::DeferredAction a;
        a.defer(1.0, app::kSaveScreenDelay);
        a.defer(1.1, app::kSaveScreenDelay);  // deferred again: still one
        EXPECT_EQ(in_flight(), 1u);
        for (double t : {1.2, 1.3}) EXPECT_FALSE(a.take_if_due(t));
        EXPECT_EQ(in_flight(), 1u);
        EXPECT_TRUE(a.take_if_due(1.4));
        EXPECT_EQ(in_flight(), 0u);

        a.defer(2.0, app::kCaptureRequestDelay);
        a.clear();
        EXPECT_EQ(in_flight(), 0u);
        a.defer(3.0, app::kCaptureRequestDelay);
    }
    EXPECT_EQ(in_flight(), 0u);  // dropped with its owner

    std::optional<app::PendingCapture> slot;
    (void)app::store_pending_capture(slot, platform::CapturedImage{}, true, 5.0);
    EXPECT_EQ(in_flight(), 1u);
    auto displaced = app::store_pending_capture(slot, platform::CapturedImage{}, true, 5.1);
    EXPECT_EQ(in_flight(), 2u);  // both copies still to be saved
    displaced.reset();
    EXPECT_EQ(in_flight(), 1u);
    std::optional<app::PendingCapture> due;
    for (double t : {5.2, 5.3, 5.4}) {
        if (!due) due = app::take_due_capture(slot, t);
    }
    ASSERT_TRUE(due);
    EXPECT_EQ(in_flight(), 1u);  // taken for its second copy, not yet saved
    due.reset();
    EXPECT_EQ(in_flight(), 0u);
}

}  // namespace
