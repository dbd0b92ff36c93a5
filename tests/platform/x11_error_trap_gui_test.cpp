// The process's X error handling on a private X server: a trap takes the errors of the requests
// its own connection sends while it lives, and nothing else; a watch takes the rest of its
// connection's errors; every other error reaches the handler that was installed before, which
// is back once the last trap or watch has gone. The screen capture and the window list of the
// UI connection leave that handler as they found it.

// Project headers first: Xlib defines macros such as Status.
#include "platform/screen_capture.hpp"
#include "platform/thread_windows.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/x11_error_trap.hpp"
#include "support/private_display.hpp"

namespace {

using platform::x11::X11ErrorTrap;
using platform::x11::X11ErrorWatch;

// The handler that was there before: it notes which connection each error came from.
std::mutex g_mutex;
std::vector<Display*> g_seen;

int note_error(Display* dpy, XErrorEvent*) {
    std::lock_guard lock(g_mutex);
    g_seen.push_back(dpy);
    return 0;
}

class X11ErrorsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::use_private_display();
        a_ = XOpenDisplay(nullptr);
        b_ = XOpenDisplay(nullptr);
        if (a_ == nullptr || b_ == nullptr) GTEST_SKIP() << "no X display";
        replaced_ = XSetErrorHandler(&note_error);
        std::lock_guard lock(g_mutex);
        g_seen.clear();
    }
    void TearDown() override {
        if (replaced_ != nullptr) XSetErrorHandler(replaced_);
        if (a_ != nullptr) XCloseDisplay(a_);
        if (b_ != nullptr) XCloseDisplay(b_);
    }

    // A window of `dpy` that has been destroyed again: requests on it fail with BadWindow.
    static Window dead_window(Display* dpy) {
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }
    // A request on `dpy` that fails, sent without waiting for the answer.
    static void fail_on(Display* dpy) { XMapWindow(dpy, dead_window(dpy)); }
    // A failing request on `dpy`, and the wait for its error.
    static void fail_and_sync(Display* dpy) {
        fail_on(dpy);
        XSync(dpy, False);
    }

    static std::vector<Display*> seen() {
        std::lock_guard lock(g_mutex);
        return g_seen;
    }
    // Whether the handler installed now is the test's (and leaves it so).
    static bool handler_is_the_tests() { return XSetErrorHandler(&note_error) == &note_error; }

    Display* a_ = nullptr;
    Display* b_ = nullptr;
    XErrorHandler replaced_ = nullptr;
};

TEST_F(X11ErrorsOnX, ATrapTakesOnlyTheErrorsOfWhatItsConnectionSendsWhileItLives) {
    {
        X11ErrorTrap trap(a_);
        fail_on(a_);
        EXPECT_EQ(trap.sync_and_take(), BadWindow);
        EXPECT_EQ(trap.sync_and_take(), 0) << "taken once";
        // Another connection's error meanwhile is not the trap's.
        fail_and_sync(b_);
        EXPECT_EQ(seen(), std::vector<Display*>{b_});
    }
    EXPECT_TRUE(handler_is_the_tests());
    fail_and_sync(a_);
    EXPECT_EQ(seen(), (std::vector<Display*>{b_, a_})) << "after the trap, errors reach the handler before it";

    // A request sent before the trap is not the trap's, even when its error arrives within it.
    fail_on(a_);
    {
        X11ErrorTrap trap(a_);
        EXPECT_EQ(trap.sync_and_take(), 0);
    }
    EXPECT_EQ(seen().size(), 3u);
    // A request sent within the trap is the trap's, even when the trap ends before the answer.
    {
        X11ErrorTrap trap(a_);
        fail_on(a_);
    }
    XSync(a_, False);
    EXPECT_EQ(seen().size(), 3u);
    EXPECT_TRUE(handler_is_the_tests());
}

// Traps of two connections on two threads, overlapping: each takes its own errors, an error of
// a third connection reaches the handler before them, which is back when the later one ends.
TEST_F(X11ErrorsOnX, OverlappingTrapsOnTwoThreadsPutThePreviousHandlerBackAfterTheLast) {
    Display* c = XOpenDisplay(nullptr);
    ASSERT_NE(c, nullptr);
    std::latch trapped(2), checked(1), a_done(1);
    int a_error = -1, b_error = -1;
    std::thread on_a([&] {
        X11ErrorTrap trap(a_);
        trapped.count_down();
        checked.wait();
        fail_on(a_);
        a_error = trap.sync_and_take();
    });
    std::thread on_b([&] {
        X11ErrorTrap trap(b_);
        trapped.count_down();
        checked.wait();
        a_done.wait();  // the trap on a_ has gone, this one stays
        fail_on(b_);
        b_error = trap.sync_and_take();
        fail_and_sync(c);
    });
    trapped.wait();
    fail_and_sync(c);
    checked.count_down();
    on_a.join();
    a_done.count_down();
    on_b.join();
    EXPECT_EQ(a_error, BadWindow);
    EXPECT_EQ(b_error, BadWindow);
    EXPECT_EQ(seen(), (std::vector<Display*>{c, c}));
    EXPECT_TRUE(handler_is_the_tests());
    XCloseDisplay(c);
}

TEST_F(X11ErrorsOnX, AWatchTakesItsConnectionsErrorsOutsideItsTraps) {
    std::vector<unsigned char> watched;
    {
        X11ErrorWatch watch(a_, [&](const XErrorEvent& ev) { watched.push_back(ev.error_code); });
        fail_and_sync(a_);
        {
            X11ErrorTrap trap(a_);
            fail_on(a_);
            EXPECT_EQ(trap.sync_and_take(), BadWindow);
        }
        fail_and_sync(b_);
    }
    EXPECT_EQ(watched, std::vector<unsigned char>{BadWindow});
    EXPECT_EQ(seen(), std::vector<Display*>{b_});
    EXPECT_TRUE(handler_is_the_tests());
}

// A handler that someone sets for a moment while traps live (GLFW sets its own around some of
// its calls) is not taken for the one outside: a trap made meanwhile still forwards to the
// handler found when the first trap was made, and that one is put back after the last.
TEST_F(X11ErrorsOnX, AHandlerSetWhileTrapsLiveIsNotTakenForTheOneOutside) {
    static std::vector<Display*> passing_seen;
    passing_seen.clear();
    const XErrorHandler passing = [](Display* dpy, XErrorEvent*) {
        passing_seen.push_back(dpy);
        return 0;
    };
    {
        X11ErrorTrap first(a_);
        XSetErrorHandler(passing);
        {
            X11ErrorTrap second(a_);
            fail_and_sync(b_);
            fail_on(a_);
            EXPECT_EQ(second.sync_and_take(), BadWindow);
        }
        fail_and_sync(b_);
    }
    EXPECT_TRUE(passing_seen.empty());
    EXPECT_EQ(seen(), (std::vector<Display*>{b_, b_})) << "untrapped errors reach the handler outside";
    EXPECT_TRUE(handler_is_the_tests());
}

// The screen capture, kept for the whole process once it has run, and the window list of the
// UI connection change nothing about the errors of the UI connection, which still reach the
// handler installed before them.
TEST_F(X11ErrorsOnX, TheScreenCaptureAndTheWindowListLeaveTheHandlerAsTheyFoundIt) {
    auto grabber = platform::open_screen_grabber();
    ASSERT_TRUE(grabber) << grabber.error();
    EXPECT_TRUE(platform::capture_screen_rect(**grabber, 0, 0, 16, 16, 0));
    EXPECT_TRUE(platform::capture_screen_rect(0, 0, 16, 16, 0));
    auto windows = platform::x11_thread_windows(a_);
    ASSERT_TRUE(windows);
    (void)windows->list_windows();
    EXPECT_TRUE(handler_is_the_tests());
    fail_and_sync(a_);
    EXPECT_EQ(seen(), std::vector<Display*>{a_});
}

}  // namespace
