// The X11 capture: shared-memory and plain reads give the same pixels, and the pointer is part
// of them.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <thread>

#include "private_display.hpp"
#include "screen-recorder/src/capture.hpp"
#include "support/env_guard.hpp"

namespace screen_recorder {
namespace {

// Holds its own X connection for as long as the window exists. It needs a reachable display, which
// the test makes sure of with a probe connection before it creates one.
struct SolidWindow {
    Display* dpy;
    Window win;
    SolidWindow(int x, int y, int w, int h, unsigned long rgb) {
        dpy = XOpenDisplay(nullptr);
        XSetWindowAttributes a{};
        // Keeps a window manager from moving or decorating the window, so it covers exactly the
        // requested pixels.
        a.override_redirect = True;
        a.background_pixel = rgb;
        win = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy, win);
        // Waits until the server has handled the requests. The capture uses another connection,
        // and without this it could run before the window is mapped.
        XSync(dpy, False);
    }
    void warp_pointer(int x, int y) {
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
        XSync(dpy, False);
    }
    ~SolidWindow() {
        XDestroyWindow(dpy, win);
        XCloseDisplay(dpy);
    }
};

// Captures region (40, 30) 64 × 64 once and returns its BGRA pixels.
std::vector<uint8_t> capture_once() {
    auto device = create_capture_device();
    EXPECT_TRUE(device);
    if (!device) return {};
    auto monitor = (*device)->primary_monitor();
    EXPECT_TRUE(monitor);
    auto capture = start_region_capture(std::move(*device), CaptureRegion{40, 30, 64, 64}, *monitor, 30);
    EXPECT_TRUE(capture) << capture.error().display();
    if (!capture) return {};
    EXPECT_TRUE(wait_first_frame((*capture)->slot()));
    std::vector<uint8_t> out(64 * 64 * 4);
    (*capture)->slot().read([&](const PixelBuffer& px) {
        // Rows are copied one at a time because the source stride may exceed 64 × 4 = 256 bytes,
        // while the result is packed.
        for (int y = 0; y < 64; ++y) std::copy_n(px.data + y * px.stride, 64 * 4, out.begin() + y * 64 * 4);
    });
    return out;
}

TEST(CaptureOnX, SharedAndPlainReadsAgreeAndIncludeThePointer) {
    testing::use_private_display();
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) GTEST_SKIP() << "no X display";
    XCloseDisplay(probe);

    // Left half of the region blue, right half orange; the pointer far away.
    SolidWindow left(40, 30, 32, 64, 0x0000ff);
    SolidWindow right(72, 30, 32, 64, 0xff8000);
    left.warp_pointer(1000, 700);

    // Taken before the variable is set, and reused below as the picture without a pointer.
    const auto shared = capture_once();
    test_support::EnvGuard env;
    env.set("QRV_CAPTURE_NO_SHM", "1");
    const auto plain = capture_once();
    ASSERT_EQ(shared.size(), 64u * 64 * 4);
    ASSERT_EQ(plain.size(), shared.size());
    // The fourth byte of each pixel is left out of the comparison.
    for (size_t i = 0; i < shared.size(); i += 4) {
        ASSERT_EQ(shared[i], plain[i]) << "byte " << i;
        ASSERT_EQ(shared[i + 1], plain[i + 1]) << "byte " << i;
        ASSERT_EQ(shared[i + 2], plain[i + 2]) << "byte " << i;
    }
    // Row 10, column 5 lies in the left window; column 40 is past 32 and so in the right one.
    // Bytes run B, G, R, so 0xff8000 reads back as 0, 0x80, 255.
    const uint8_t* blue = &shared[(10 * 64 + 5) * 4];
    const uint8_t* orange = &shared[(10 * 64 + 40) * 4];
    EXPECT_EQ(blue[0], 255);
    EXPECT_EQ(blue[2], 0);
    EXPECT_EQ(orange[0], 0);
    EXPECT_EQ(orange[1], 0x80);
    EXPECT_EQ(orange[2], 255);

    // With the pointer inside the region its image changes pixels near the hot spot.
    left.warp_pointer(40 + 16, 30 + 32);
    const auto with_pointer = capture_once();
    int changed = 0;
    // A failed capture returns an empty vector, which leaves changed at 0 and fails the check
    // below.
    for (size_t i = 0; i < with_pointer.size(); i += 4) {
        changed += with_pointer[i] != shared[i] || with_pointer[i + 1] != shared[i + 1] || with_pointer[i + 2] != shared[i + 2];
    }
    EXPECT_GT(changed, 10) << "the pointer is drawn into the capture";
    left.warp_pointer(1000, 700);
}

}  // namespace
}  // namespace screen_recorder
