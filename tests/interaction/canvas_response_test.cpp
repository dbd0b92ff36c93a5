/*
 * Feeds a PointerTracker synthetic frames and checks how it sorts presses, moves and releases into
 * hovers, clicks, double clicks and drags. The tracker keeps the gesture between frames, so the
 * order of the steps matters and each test starts with a fresh one. A test that has to look at a
 * response in mid-gesture splits the steps over several run() calls on the same tracker. The last
 * test checks the rounding of the canvas rectangle on its own.
 */
#include "interaction/canvas_response.hpp"

#include <gtest/gtest.h>

namespace interaction {
namespace {

// Two corners, not a corner and a size: (200, 200) lies inside, (50, 50) and (900, 900) outside.
const RectF kRect{{100.0f, 100.0f}, {500.0f, 400.0f}};

// pressed and released mark a change in that frame, while down is the state of the button. Steps
// that leave out the time all happen at 0.
struct Step {
    float x, y;
    bool pressed = false;
    bool released = false;
    bool down = false;
    double time = 0.0;
};

// Runs the steps and returns the response of the last one.
CanvasResponse run(PointerTracker& t, std::initializer_list<Step> steps) {
    CanvasResponse r;
    for (const Step& s : steps) {
        CanvasInput in;
        in.pointer = PointF{s.x, s.y};
        in.primary_pressed = s.pressed;
        in.primary_released = s.released;
        in.primary_down = s.down;
        in.time = s.time;
        r = t.update(in, kRect);
    }
    return r;
}

TEST(PointerTracker, ReleaseWithinTheDragThresholdIsAClick) {
    PointerTracker t;
    // 6 units from the press still make a click; the next test shows that 7 start a drag.
    const auto r = run(t, {{200, 200, true, false, true}, {206, 200, false, false, true}, {206, 200, false, true}});
    EXPECT_TRUE(r.clicked);
    EXPECT_FALSE(r.drag_stopped);
    EXPECT_FALSE(r.double_clicked);
}

TEST(PointerTracker, MovingPastTheThresholdStartsADragAtThePressPoint) {
    PointerTracker t;
    const auto start = run(t, {{200, 200, true, false, true}, {207, 200, false, false, true}});
    EXPECT_TRUE(start.drag_started);
    EXPECT_TRUE(start.dragged);
    EXPECT_EQ(start.press_origin, (PointF{200, 200}));
    const auto during = run(t, {{250, 250, false, false, true}});
    EXPECT_FALSE(during.drag_started);
    EXPECT_TRUE(during.dragged);
    const auto end = run(t, {{260, 250, false, true}});
    EXPECT_TRUE(end.drag_stopped);
    EXPECT_FALSE(end.clicked);
}

TEST(PointerTracker, ADragKeepsThePointerOutsideTheCanvasUntilItEnds) {
    PointerTracker t;
    run(t, {{200, 200, true, false, true}, {300, 200, false, false, true}});
    const auto outside = run(t, {{900, 900, false, false, true}});
    EXPECT_TRUE(outside.hovered);
    ASSERT_TRUE(outside.hover_pos);
    EXPECT_EQ(*outside.hover_pos, (PointF{900, 900}));
    // The release frame still counts as hovered although it is outside; the position is dropped
    // one frame later.
    const auto end = run(t, {{950, 950, false, true}});
    EXPECT_TRUE(end.drag_stopped);
    EXPECT_TRUE(end.hovered);
    const auto after = run(t, {{950, 950}});
    EXPECT_FALSE(after.hovered);
    EXPECT_FALSE(after.hover_pos);
}

TEST(PointerTracker, APressOutsideTheCanvasIsNeitherClickNorDrag) {
    PointerTracker t;
    // The press point decides: moving into the canvas with the button held does not start a drag.
    const auto r = run(t, {{50, 50, true, false, true}, {300, 300, false, false, true}, {300, 300, false, true}});
    EXPECT_FALSE(r.clicked);
    EXPECT_FALSE(r.drag_stopped);
    EXPECT_TRUE(r.hovered);  // the pointer is over the canvas now
}

TEST(PointerTracker, ACoveringWindowHidesTheCanvas) {
    PointerTracker t;
    CanvasInput in;
    in.pointer = PointF{200, 200};
    in.pointer_over_other_window = true;
    in.primary_pressed = true;
    in.primary_down = true;
    const auto r = t.update(in, kRect);
    EXPECT_FALSE(r.hovered);
}

TEST(PointerTracker, DoubleClickNeedsTwoClicksCloseInTimeAndPlace) {
    struct Case {
        const char* name;
        double second_time;
        float second_x;
        bool double_click;
    };
    // The first click ends at 0.05 s at x = 200. The rejected rows each break one limit, time or
    // distance, and their second click must still be reported as a plain click.
    const Case cases[] = {
        {"quick and close", 0.25, 203, true},
        {"too slow", 0.45, 200, false},
        {"too far", 0.10, 210, false},
    };
    for (const auto& c : cases) {
        PointerTracker t;
        run(t, {{200, 200, true, false, true, 0.0}, {200, 200, false, true, false, 0.05}});
        const auto r = run(t, {{c.second_x, 200, true, false, true, c.second_time},
                               {c.second_x, 200, false, true, false, c.second_time + 0.02}});
        EXPECT_TRUE(r.clicked) << c.name;
        EXPECT_EQ(r.double_clicked, c.double_click) << c.name;
    }
}

TEST(PointerTracker, AThirdQuickClickIsASingleClickAgain) {
    PointerTracker t;
    run(t, {{200, 200, true, false, true, 0.0}, {200, 200, false, true, false, 0.02}});
    const auto second = run(t, {{200, 200, true, false, true, 0.1}, {200, 200, false, true, false, 0.12}});
    EXPECT_TRUE(second.double_clicked);
    // This click follows the second by 0.1 s at the same point, so it would pair up again if a
    // double click did not use up both of its clicks.
    const auto third = run(t, {{200, 200, true, false, true, 0.2}, {200, 200, false, true, false, 0.22}});
    EXPECT_TRUE(third.clicked);
    EXPECT_FALSE(third.double_clicked);
}

TEST(PointerTracker, PressAndReleaseInOneFrameIsAClick) {
    PointerTracker t;
    // The button is already up at the end of the frame, so the click has to come from the two
    // change flags and not from down.
    const auto r = run(t, {{200, 200, true, true, false}});
    EXPECT_TRUE(r.clicked);
}

TEST(PointerTracker, AButtonUpWithoutReleaseEndsTheDrag) {
    PointerTracker t;
    run(t, {{200, 200, true, false, true}, {300, 200, false, false, true}});
    const auto r = run(t, {{310, 200, false, false, false}});
    EXPECT_TRUE(r.drag_stopped);
    EXPECT_FALSE(r.clicked);
    EXPECT_FALSE(t.dragging());
}

TEST(PointerTracker, CanvasRectIsRoundedTo32ndsOfAPoint) {
    // Each coordinate is multiplied by 32, rounded and divided again: 5.04 gives 161.28, then 161,
    // then 5.03125; -0.015625 gives -0.5, then -1.
    const RectF r = round_to_32nds({{10.01f, -0.015625f}, {20.0f, 5.04f}});
    EXPECT_FLOAT_EQ(r.min.x, 10.0f);
    EXPECT_FLOAT_EQ(r.min.y, -0.03125f);  // a half rounds away from zero
    EXPECT_FLOAT_EQ(r.max.x, 20.0f);
    EXPECT_FLOAT_EQ(r.max.y, 5.03125f);
}

}  // namespace
}  // namespace interaction
