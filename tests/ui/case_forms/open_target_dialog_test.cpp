// The open-target question: the answers it leaves for the frame loop, and the two frames in
// which the window fits itself to its content and ignores everything.

#include "ui/case_forms/open_target_dialog.hpp"

#include <gtest/gtest.h>

#include "ui/headless_imgui.hpp"

namespace ui {
namespace {

using ui_testing::HeadlessImGui;

bool show_in(HeadlessImGui& gui, OpenTargetDialog& d) {
    bool more = false;
    gui.frame([&] { more = open_target_dialog::show(d, {}); });
    return more;
}

TEST(OpenTargetDialog, AnswersAndDismissals) {
    OpenTargetDialog d;
    d.answer = OpenTargetChoice{"old", true};
    d.cancelled = true;
    d.ask("srv-1");
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.fit_frames, 2);
    EXPECT_FALSE(d.answer || d.cancelled);

    open_target_dialog::choose(d, true);
    EXPECT_EQ(d.answer, (OpenTargetChoice{"srv-1", true}));
    EXPECT_FALSE(d.open || d.diagnostic_id);

    // A choice with nothing pending only closes.
    d.answer.reset();
    d.open = true;
    open_target_dialog::choose(d, false);
    EXPECT_FALSE(d.answer || d.open);

    d.ask("srv-2");
    open_target_dialog::cancel(d);
    EXPECT_TRUE(d.cancelled);
    EXPECT_FALSE(d.open || d.diagnostic_id || d.answer);
}

TEST(OpenTargetDialog, EscapeAndTheCloseButtonCancelEnterDoesNothing) {
    HeadlessImGui gui;
    for (const DialogKeys keys : {DialogKeys{.escape = true}, DialogKeys{.close_requested = true}, DialogKeys{.enter = true}}) {
        OpenTargetDialog d;
        d.ask("srv-1");
        d.fit_frames = 0;
        gui.frame([&] { (void)open_target_dialog::show(d, keys); });
        EXPECT_EQ(d.open, keys.enter);
        EXPECT_EQ(d.cancelled, !keys.enter);
        EXPECT_FALSE(d.answer);
    }
}

TEST(OpenTargetDialog, TheFirstTwoFramesFitTheWindowThenItShows) {
    HeadlessImGui gui;
    OpenTargetDialog d;
    d.ask("srv-1");
    EXPECT_TRUE(show_in(gui, d));
    EXPECT_EQ(d.fit_frames, 1);
    EXPECT_TRUE(show_in(gui, d));
    EXPECT_EQ(d.fit_frames, 0);
    EXPECT_FALSE(show_in(gui, d));
    EXPECT_TRUE(d.open);
}

}  // namespace
}  // namespace ui
