/*
 * Runs show_error_box against a live X display and watches it from outside. The call blocks until
 * its box is closed, so the display tests start it on a second thread, find the window through the
 * probe, close it, and then collect the result from the future. They skip when the probe has no
 * display; the last test takes DISPLAY away and expects false.
 */
#include "platform/message_box.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include <future>
#include <string>

#include "support/env_guard.hpp"
#include "support/x11_probe.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The pid keeps a box left on the same display by another process from matching.
bool is_our_box(const test_x11::TopWindow& w) { return w.instance == "quorvalen-message" && w.pid == ::getpid(); }

TEST(MessageBox, ShowsCaptionAndClosesOnWindowManagerClose) {
    test_x11::Probe probe;
    if (!probe.connected()) GTEST_SKIP() << "no display";
    std::string text = "Quorvalen error:\nnão foi possível abrir o espelho: índice ções";
    for (int i = 0; i < 30; ++i) text += " uma linha muito longa que precisa ser quebrada";
    // 0xff and 0xfe never occur in valid UTF-8, so the box must cope with text it cannot decode.
    text += "\n\xff\xfe bytes that are not UTF-8";
    // The lambda reads text by reference: the future is destroyed first, and its destructor waits
    // for the call.
    auto shown = std::async(std::launch::async, [&] { return show_error_box("Quorvalen", text); });
    auto box = probe.wait_for(is_our_box, 10s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->name, "Quorvalen");
    EXPECT_EQ(box->klass, "Quorvalen");
    // The box stays until it is closed.
    EXPECT_EQ(shown.wait_for(200ms), std::future_status::timeout);
    probe.request_close(box->id);
    ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(shown.get());
}

TEST(MessageBox, ClosesOnEnterAndEscape) {
    test_x11::Probe probe;
    if (!probe.connected()) GTEST_SKIP() << "no display";
    for (unsigned long key : {XK_Return, XK_Escape}) {
        auto shown = std::async(std::launch::async, [] { return show_error_box("Quorvalen", "short"); });
        auto box = probe.wait_for(is_our_box, 10s);
        ASSERT_TRUE(box);
        probe.press_key(box->id, key);
        ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(shown.get());
    }
}

TEST(MessageBox, NoDisplayShowsNothing) {
    test_support::EnvGuard env;
    env.set("DISPLAY", std::nullopt);
    EXPECT_FALSE(show_error_box("Quorvalen", "text"));
}

}  // namespace
}  // namespace platform
