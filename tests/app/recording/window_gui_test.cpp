// Where a recording start finds the main window on a real display.

#include <gtest/gtest.h>

#include "app/recording/window.hpp"
#include "support/deadline.hpp"
#include "support/gl_window.hpp"

namespace app {
namespace {

// Opens a real GLFW window at a known place and compares what read_recording_window reports with
// GLFW's own figures, at scale 1 and 2 and for a null window. It is skipped where no window can be
// opened.
TEST(RecordingWindowGui, PlaceAndSizeComeFromTheWindowSystem) {
    test_support::GlWindow gl;
    if (auto why = gl.open(640, 480, "recording window")) GTEST_SKIP() << *why;
    GLFWwindow* w = gl.window();
    glfwSetWindowPos(w, 200, 150);
    glfwShowWindow(w);
    int x = 0, y = 0;
    // The window system may move the window some time after the call, so events are polled until
    // the new place is reported.
    test_support::wait_until([&] {
        glfwPollEvents();
        glfwGetWindowPos(w, &x, &y);
        return x == 200 && y == 150;
    });
    ASSERT_EQ(x, 200);
    ASSERT_EQ(y, 150);
    // Frame widths depend on the desktop, so the expected outer values are worked out from them.
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(w, &left, &top, &right, &bottom);

    const RecordingWindow r = read_recording_window(w, 1.0f);
    ASSERT_TRUE(r.inner_min);
    EXPECT_EQ(*r.inner_min, (interaction::PointF{200, 150}));
    EXPECT_EQ(r.outer_pos, (std::array<float, 2>{200.0f - left, 150.0f - top}));
    EXPECT_EQ(r.inner_size, (std::array<float, 2>{640, 480}));
    EXPECT_FALSE(r.maximized);
    // Right is 200 + 640 = 840 and bottom 150 + 480 = 630, each plus its frame side.
    EXPECT_EQ(r.placement, (WindowPlacementSnapshot{200 - left, 150 - top, 840 + right, 630 + bottom, 1}));

    // Points are pixels divided by the scale.
    const RecordingWindow half = read_recording_window(w, 2.0f);
    EXPECT_EQ(*half.inner_min, (interaction::PointF{100, 75}));
    EXPECT_EQ(half.inner_size, (std::array<float, 2>{320, 240}));

    const RecordingWindow none = read_recording_window(nullptr, 1.0f);
    EXPECT_FALSE(none.inner_min);
    EXPECT_FALSE(none.placement);
}

}  // namespace
}  // namespace app
