// The screen information of every frame comes from a cache that GLFW's callbacks keep current:
// reading it sends nothing to the X server, and a move of the window reaches it through the
// position callback. Needs a display.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/frame/screen_info.hpp"
#include "support/deadline.hpp"
#include "support/gl_window.hpp"
// Last: Xlib's macros.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace app {
namespace {

class ScreenInfoGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = gl_.open(320, 240, "screen info test")) GTEST_SKIP() << *why;
        window_ = gl_.window();
    }

    // Handles events until `done` holds or the wait is over.
    template <class F>
    bool pump_until(F done) {
        for (const test_support::Deadline deadline; !done() && !deadline.passed();) glfwWaitEventsTimeout(0.05);
        return done();
    }

    test_support::GlWindow gl_;
    GLFWwindow* window_ = nullptr;
};

TEST_F(ScreenInfoGui, FramesReadTheScreenWithoutAskingTheServer) {
    const ScreenInfo first = read_screen_info(window_, 1.0f, {320, 240});
    ASSERT_TRUE(first.monitor_size);
    Display* display = glfwGetX11Display();
    ASSERT_NE(display, nullptr);
    const unsigned long before = XNextRequest(display);
    for (int frame = 0; frame < 10; ++frame) {
        const ScreenInfo s = read_screen_info(window_, 1.0f, {320, 240});
        EXPECT_EQ(s.window_origin.x, first.window_origin.x);
        EXPECT_EQ(s.monitor_size->x, first.monitor_size->x);
        (void)window_iconified(window_);
        (void)window_monitor_area(window_);
    }
    EXPECT_EQ(XNextRequest(display), before) << "requests sent to the X server by ten frames' reads";
}

TEST_F(ScreenInfoGui, MovedWindowReachesTheCacheThroughItsCallback) {
    glfwShowWindow(window_);
    (void)read_screen_info(window_, 1.0f, {320, 240});
    glfwSetWindowPos(window_, 137, 91);
    ASSERT_TRUE(pump_until([&] {
        const ImVec2 at = read_screen_info(window_, 1.0f, {320, 240}).window_origin;
        return at.x == 137.0f && at.y == 91.0f;
    })) << "the cached origin never followed the move";
    // At two pixels per point the origin is in points.
    EXPECT_EQ(read_screen_info(window_, 2.0f, {160, 120}).window_origin.x, 68.5f);
}

}  // namespace
}  // namespace app
