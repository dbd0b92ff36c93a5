// The REC bar and the dashed border on a real X server: placement, painting, clicks and
// teardown, read back from the screen.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "private_display.hpp"
#include "screen-recorder/src/recording_border.hpp"
#include "screen-recorder/src/recording_overlay.hpp"
#include "support/deadline.hpp"

namespace {

namespace ov = util::recording_overlay;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

class OverlayOnX : public ::testing::Test {
protected:
    void SetUp() override {
        screen_recorder::testing::use_private_display();
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) GTEST_SKIP() << "no X display";
        ov::message_mode = false;
        ov::stop_clicked = false;
        ov::capturable = false;
    }
    void TearDown() override {
        ov::close();
        if (dpy_) XCloseDisplay(dpy_);
    }

    Rgb pixel(int x, int y) {
        XSync(dpy_, False);
        XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    struct Found {
        Window win;
        XWindowAttributes attrs;
    };
    // The mapped top-level window with this name.
    std::optional<Found> find(const char* name) {
        XSync(dpy_, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n);
        std::optional<Found> out;
        for (unsigned i = 0; i < n; ++i) {
            char* got = nullptr;
            if (XFetchName(dpy_, children[i], &got) && got) {
                XWindowAttributes a{};
                XGetWindowAttributes(dpy_, children[i], &a);
                if (std::string(got) == name && a.map_state == IsViewable) out = Found{children[i], a};
                XFree(got);
            }
        }
        if (children) XFree(children);
        return out;
    }

    void click(Window w, int x, int y) {
        XEvent ev{};
        ev.xbutton.type = ButtonPress;
        ev.xbutton.display = dpy_;
        ev.xbutton.window = w;
        ev.xbutton.button = Button1;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.same_screen = True;
        XSendEvent(dpy_, w, False, ButtonPressMask, &ev);
        XSync(dpy_, False);
    }

    // Pumps the bar's events (its own connection receives the click) until it reports a click
    // of its stop square, at most for `limit`; takes the report.
    static bool stop_clicked_within(std::chrono::steady_clock::duration limit) {
        return test_support::wait_until(
            [] {
                ov::pump_events();
                return ov::stop_clicked.exchange(false);
            },
            limit, std::chrono::milliseconds(5));
    }
    // How long a click that must not stop is given to show that it does not.
    static constexpr std::chrono::milliseconds kNoStop{200};

    Display* dpy_ = nullptr;
};

constexpr Rgb kBackground{30, 30, 30}, kRed{229, 57, 53}, kWhite{255, 255, 255};

TEST_F(OverlayOnX, RecBarIsPaintedWhereItIsPlaced) {
    ov::elapsed_seconds = 125;
    ov::fps_tenths = 300;
    ov::show(600, ov::kTop);
    const auto bar = find("Quorvalen_RecOverlay");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->attrs.x, 600);
    EXPECT_EQ(bar->attrs.y, 8);
    EXPECT_EQ(bar->attrs.width, 250);
    EXPECT_EQ(bar->attrs.height, 32);
    EXPECT_TRUE(bar->attrs.override_redirect);
    EXPECT_EQ(pixel(600 + 1, 8 + 1), kBackground);
    EXPECT_EQ(pixel(600 + 4, 8 + 4), kRed);
    EXPECT_EQ(pixel(600 + 27, 8 + 27), kRed);
    EXPECT_EQ(pixel(600 + 28, 8 + 28), kBackground) << "the square's right and bottom edges are exclusive";
    EXPECT_EQ(pixel(600 + 11, 8 + 11), kWhite);
    EXPECT_EQ(pixel(600 + 21, 8 + 21), kRed);
    // Some text is drawn right of the square.
    int bright = 0;
    for (int x = 640; x < 840; ++x) bright += pixel(x, 8 + 16).r > 150;
    EXPECT_GT(bright, 10);
}

TEST_F(OverlayOnX, ClicksOnTheRedSquareOnlyInRecMode) {
    ov::show(300, ov::kTop);
    const auto bar = find("Quorvalen_RecOverlay");
    ASSERT_TRUE(bar);
    click(bar->win, 29, 10);
    EXPECT_FALSE(stop_clicked_within(kNoStop));
    click(bar->win, 4, 4);
    EXPECT_TRUE(stop_clicked_within(test_support::kPatience));
    click(bar->win, 28, 28);
    EXPECT_TRUE(stop_clicked_within(test_support::kPatience));

    ov::show_message("A preparar a gravação…", 300, ov::kTop);
    click(bar->win, 10, 10);
    EXPECT_FALSE(stop_clicked_within(kNoStop)) << "no stop square in message mode";
}

TEST_F(OverlayOnX, MessageModeWidensTheBarAndShowAfterCloseMakesANewWindow) {
    ov::show_message("Preparing the recording", 500, ov::kTop);
    ov::show_message("Preparing the recording", 500, ov::kTop);
    auto bar = find("Quorvalen_RecOverlay");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->attrs.width, 340);
    EXPECT_EQ(pixel(500 + 6, 8 + 6), kBackground) << "no red square in message mode";

    ov::close();
    EXPECT_FALSE(find("Quorvalen_RecOverlay"));
    EXPECT_FALSE(ov::message_mode.load());
    ov::show(500, ov::kTop);
    bar = find("Quorvalen_RecOverlay");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->attrs.width, 250);
}

// The bar's connection stays open until the process ends, and its errors stay dropped until
// then: something still drawing the bar while the process exits must not end it with an X
// error. The child below registers, before the bar exists, a step that runs after everything
// the bar made for the process was torn down; it destroys the bar's window from another
// connection and shows the bar again, whose requests then fail.
namespace at_exit {

Window g_bar_window = 0;

// Ends the child at once; its X server goes first, which would otherwise outlive it and keep
// the test waiting for the child's output.
[[noreturn]] void end_child(int code) {
    test_support::private_display_detail::stop_server();
    _exit(code);
}

int ended_by_an_error(Display*, XErrorEvent*) { end_child(3); }

void show_a_destroyed_bar() {
    if (Display* other = XOpenDisplay(nullptr)) {
        XDestroyWindow(other, g_bar_window);
        XCloseDisplay(other);
    }
    ov::show(400, ov::kTop);
}

}  // namespace at_exit

TEST_F(OverlayOnX, TheBarsErrorsStayDroppedWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the bar made there first
    EXPECT_EXIT(
        {
            XSetErrorHandler(&at_exit::ended_by_an_error);
            std::atexit(&at_exit::show_a_destroyed_bar);
            ov::show(400, ov::kTop);
            const auto bar = find("Quorvalen_RecOverlay");
            if (!bar) at_exit::end_child(4);
            at_exit::g_bar_window = bar->win;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OverlayOnX, BorderDashesSurroundTheRegionUntilStopped) {
    // Region 90 × 50 at (210, 220) over a known background.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x0000ff;
    const Window under = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 150, 150, 250, 200, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy_, under);
    XSync(dpy_, False);
    {
        auto border = util::recording_border::start(210, 220, 90, 50);
        ASSERT_TRUE(border.running());
        // The border's thread paints it.
        EXPECT_TRUE(test_support::wait_until([&] { return pixel(212, 217) == kRed; })) << "top dash";
        EXPECT_EQ(pixel(300 + 2, 222), kRed) << "right dash";
        EXPECT_EQ(pixel(215, 270 + 2), kRed) << "bottom dash";
        EXPECT_EQ(pixel(207, 225), kRed) << "left dash";
        EXPECT_EQ(pixel(222, 217), (Rgb{0, 0, 255})) << "gap between dashes";
        EXPECT_EQ(pixel(207, 217), (Rgb{0, 0, 255})) << "open corner";
        EXPECT_EQ(pixel(211, 221), (Rgb{0, 0, 255})) << "inside the region";
    }
    // Stopping returned after the thread ended and the border is gone.
    EXPECT_FALSE(find("Quorvalen_RecBorder"));
    EXPECT_EQ(pixel(212, 217), (Rgb{0, 0, 255}));
    XDestroyWindow(dpy_, under);
}

}  // namespace
