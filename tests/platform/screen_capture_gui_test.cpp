// The X11 screen capture against a private X server: a known picture on the screen comes back
// pixel for pixel, opaque, through shared memory and through the plain request, clipped to
// the monitor under the corner.

#include "platform/screen_capture.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "support/pattern_window.hpp"
#include "support/private_display.hpp"

namespace {

using test_support::PatternPixel;

class ScreenCaptureOnX : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::use_private_display();
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) GTEST_SKIP() << "no X display";
        XCloseDisplay(probe);
    }
};

// Expects `img` to show the pattern window (placed at win_x, win_y) from screen point (x, y).
void expect_pattern(const platform::CapturedImage& img, int win_x, int win_y, int x, int y) {
    ASSERT_EQ(img.rgba.size(), size_t{img.width} * img.height * 4);
    for (uint32_t row = 0; row < img.height; ++row) {
        for (uint32_t col = 0; col < img.width; ++col) {
            const uint8_t* p = &img.rgba[(size_t{row} * img.width + col) * 4];
            const int px = x + static_cast<int>(col) - win_x, py = y + static_cast<int>(row) - win_y;
            ASSERT_EQ(p[0], PatternPixel::r(px, py)) << "at " << col << "," << row;
            ASSERT_EQ(p[1], PatternPixel::g(px, py)) << "at " << col << "," << row;
            ASSERT_EQ(p[2], PatternPixel::b(px, py)) << "at " << col << "," << row;
            ASSERT_EQ(p[3], 255) << "at " << col << "," << row;
        }
    }
}

TEST_F(ScreenCaptureOnX, CopiesThePictureOpaqueByEitherPath) {
    test_support::PatternWindow window(100, 50, 300, 260);
    ASSERT_TRUE(window.ok());
    for (auto method : {platform::GrabMethod::Auto, platform::GrabMethod::PlainRequest}) {
        auto grabber = platform::open_screen_grabber(method);
        ASSERT_TRUE(grabber) << grabber.error();
        // Twice each: the second grab of the same size reuses the buffer.
        for (int round = 0; round < 2; ++round) {
            auto img = platform::capture_screen_rect(**grabber, 120 + round, 60, 200, 150, -12);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->width, 200u);
            EXPECT_EQ(img->height, 150u);
            EXPECT_EQ(img->offset, -12);
            expect_pattern(*img, 100, 50, 120 + round, 60);
        }
    }
}

TEST_F(ScreenCaptureOnX, ProcessWideGrabberAndFailures) {
    test_support::PatternWindow window(10, 10, 64, 64);
    ASSERT_TRUE(window.ok());
    auto img = platform::capture_screen_rect(20, 20, 32, 16, 7);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->offset, 7);
    expect_pattern(*img, 10, 10, 20, 20);
    // Partly off the screen: only the part on the monitor.
    auto edge = platform::capture_screen_rect(1900, 1000, 100, 100, 0);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width, 20u);
    EXPECT_EQ(edge->height, 80u);
    EXPECT_FALSE(platform::capture_screen_rect(5000, 5000, 10, 10, 0));
    EXPECT_FALSE(platform::capture_screen_rect(10, 10, 0, 10, 0));
    // A failure does not spoil later captures.
    EXPECT_TRUE(platform::capture_screen_rect(20, 20, 8, 8, 0));
}

// Two monitors declared through RandR on the one virtual screen: a rectangle that starts on the
// left one is cut at its edge.
TEST_F(ScreenCaptureOnX, ClipsToTheMonitorUnderTheCorner) {
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    int major = 0, minor = 0, ev = 0, err = 0;
    if (!XRRQueryExtension(dpy, &ev, &err) || !XRRQueryVersion(dpy, &major, &minor) ||
        (major == 1 && minor < 5)) {
        XCloseDisplay(dpy);
        GTEST_SKIP() << "no RandR 1.5";
    }
    const Window root = DefaultRootWindow(dpy);
    XRRMonitorInfo* left = XRRAllocateMonitor(dpy, 0);
    XRRMonitorInfo* right = XRRAllocateMonitor(dpy, 0);
    left->name = XInternAtom(dpy, "QRV-LEFT", False);
    left->x = 0, left->y = 0, left->width = 960, left->height = 1080, left->mwidth = 250, left->mheight = 280;
    right->name = XInternAtom(dpy, "QRV-RIGHT", False);
    right->x = 960, right->y = 0, right->width = 960, right->height = 1080, right->mwidth = 250, right->mheight = 280;
    XRRSetMonitor(dpy, root, left);
    XRRSetMonitor(dpy, root, right);
    XSync(dpy, False);

    test_support::PatternWindow window(900, 100, 200, 100);
    auto grabber = platform::open_screen_grabber();
    ASSERT_TRUE(grabber);
    auto monitors = (*grabber)->monitors();
    ASSERT_TRUE(monitors);
    bool declared = false;
    for (const auto& m : *monitors) declared |= m == platform::ScreenRect{960, 0, 960, 1080};
    if (declared) {
        auto img = platform::capture_screen_rect(**grabber, 920, 110, 100, 50, 0);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 40u);
        EXPECT_EQ(img->height, 50u);
        expect_pattern(*img, 900, 100, 920, 110);
    }

    XRRDeleteMonitor(dpy, root, left->name);
    XRRDeleteMonitor(dpy, root, right->name);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    XCloseDisplay(dpy);
    if (!declared) GTEST_SKIP() << "the server did not take the declared monitors";
}

}  // namespace
