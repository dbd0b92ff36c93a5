#include "ui/templates/cylinders_dialog.hpp"

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/headless_imgui.hpp"

namespace ui {
namespace {

TEST(CylindersDialog, OpeningResetsAndConfirmingGivesTheOverlay) {
    CylindersDialog d;
    d.cylinders = 6;
    d.firing_order_fields = {"", ""};
    d.error = "old";
    d.focus_request = 1;
    d.result = elements::PressureWaveformOverlays{};
    cylinders_dialog::open(d);
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(d.fit_pending);
    EXPECT_EQ(d.cylinders, 4u);
    EXPECT_EQ(d.firing_order_fields, (std::vector<std::string>{"1", "3", "4", "2"}));
    EXPECT_FALSE(d.result || d.focus_request);
    EXPECT_TRUE(d.error.empty());

    cylinders_dialog::confirm(d);
    EXPECT_FALSE(d.open);
    ASSERT_TRUE(d.result);
    EXPECT_EQ(d.result->cylinders_sequence, (std::vector<int32_t>{1, 3, 4, 2}));
}

TEST(CylindersDialog, FailedConfirmKeepsTheDialogWithTheMessage) {
    i18n::messages::set_locale("en");
    CylindersDialog d;
    cylinders_dialog::open(d);
    d.firing_order_fields[3] = "5";
    cylinders_dialog::confirm(d);
    EXPECT_TRUE(d.open);
    EXPECT_FALSE(d.result);
    EXPECT_EQ(d.error, i18n::messages::tr("firing-order-out-of-range"));

    // A successful confirmation leaves the message as it was and closes.
    d.firing_order_fields[3] = "2";
    cylinders_dialog::confirm(d);
    EXPECT_FALSE(d.open);
    EXPECT_TRUE(d.result);
    EXPECT_EQ(d.error, i18n::messages::tr("firing-order-out-of-range"));
}

TEST(CylindersDialog, NewCountEmptiesTheFields) {
    CylindersDialog d;
    cylinders_dialog::open(d);
    d.sync_cylinder = 3;
    d.error = "x";
    cylinders_dialog::select_cylinders(d, 6);
    EXPECT_EQ(d.firing_order_fields, std::vector<std::string>(6));
    EXPECT_EQ(d.sync_cylinder, 1u);
    EXPECT_TRUE(d.error.empty());
    EXPECT_EQ(d.focus_request, 0u);
}

class CylindersDialogFrames : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        cylinders_dialog::open(d);
    }
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { cylinders_dialog::show(d, keys); });
    }
    // Runs frames until field `i` has the keyboard focus.
    bool focus_reaches(size_t i) {
        for (int n = 0; n < 6; ++n) {
            frame();
            if (d.focused_field == i) return true;
        }
        return false;
    }
    ui_testing::HeadlessImGui gui;
    CylindersDialog d;
};

TEST_F(CylindersDialogFrames, TypingADigitMovesTheFocusOn) {
    cylinders_dialog::select_cylinders(d, 4);  // empty fields, focus to the first
    ASSERT_TRUE(focus_reaches(0));

    gui.type('a');  // dropped
    frame();
    EXPECT_EQ(d.firing_order_fields[0], "");
    gui.type('0');  // dropped too
    frame();
    EXPECT_EQ(d.firing_order_fields[0], "");

    gui.type('3');
    frame();
    EXPECT_EQ(d.firing_order_fields[0], "3");
    ASSERT_TRUE(focus_reaches(1));

    // Two digits typed in one frame: the field keeps the first.
    gui.type('1');
    gui.type('2');
    frame();
    EXPECT_EQ(d.firing_order_fields[1], "1");
    ASSERT_TRUE(focus_reaches(2));
    gui.type('4');
    frame();
    ASSERT_TRUE(focus_reaches(3));
    gui.type('2');
    frame();
    EXPECT_EQ(d.firing_order_fields, (std::vector<std::string>{"3", "1", "4", "2"}));
    EXPECT_FALSE(d.focus_request);  // the last field has no next one

    frame({.enter = true});
    EXPECT_FALSE(d.open);
    ASSERT_TRUE(d.result);
    EXPECT_EQ(d.result->cylinders_sequence, (std::vector<int32_t>{3, 1, 4, 2}));
}

TEST_F(CylindersDialogFrames, RetypingTheHeldDigitKeepsTheFocus) {
    frame();
    d.focus_request = 1;  // the second field holds "3"
    ASSERT_TRUE(focus_reaches(1));
    // The caret sits after the digit, so a typed digit lands behind it and is dropped.
    gui.type('3');
    frame();
    gui.type('7');
    frame();
    EXPECT_EQ(d.firing_order_fields[1], "3");
    for (int n = 0; n < 3; ++n) frame();
    EXPECT_EQ(d.focused_field, 1u);
    EXPECT_FALSE(d.focus_request);
}

TEST_F(CylindersDialogFrames, EscapeAndCloseLeaveWithoutResult) {
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.result);
    cylinders_dialog::open(d);
    frame({.close_requested = true});
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.result);
}

TEST_F(CylindersDialogFrames, FittedOnceAfterOpening) {
    frame();
    EXPECT_FALSE(d.fit_pending);
    // The size set in a frame shows from the next one.
    const ImVec2 fitted = gui.frame([&] { cylinders_dialog::show(d, {}); });
    EXPECT_NE(fitted.x, 500.0f);  // the host's initial size gave way to the content's
    EXPECT_NE(fitted.y, 200.0f);
    EXPECT_GT(fitted.x, 100.0f);
}

}  // namespace
}  // namespace ui
