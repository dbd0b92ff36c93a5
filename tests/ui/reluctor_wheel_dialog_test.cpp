/*
 * Checks the reluctor wheel dialog in two ways: its functions are called directly on plain state,
 * and the shown window is driven frame by frame through a fixture that feeds it Enter and Escape.
 * Both halves hold it to one rule: confirming sets the result and closes the dialog only while
 * fewer teeth are missing than exist. A refused confirmation leaves it open with no result.
 */
#include "ui/reluctor_wheel_dialog.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "headless_imgui.hpp"
#include "i18n/messages.hpp"

namespace ui {
namespace {

TEST(ReluctorWheelDialog, ConfirmRefusesAsManyMissingTeethAsTeeth) {
    struct Case {
        uint32_t teeth, missing;
        bool accepted;
    };
    const Case cases[] = {{60, 2, true}, {2, 1, true}, {1, 0, true}, {500, 50, true},
                          {2, 2, false}, {1, 5, false}, {50, 50, false}, {36, 40, false}};
    for (const auto& c : cases) {
        ReluctorWheelDialog d;
        reluctor_wheel_dialog::open(d);
        d.teeth_count = c.teeth;
        d.missing_teeth_count = c.missing;
        EXPECT_EQ(reluctor_wheel_dialog::confirm(d), c.accepted) << c.teeth << " " << c.missing;
        EXPECT_EQ(d.open, !c.accepted);
        if (c.accepted) EXPECT_EQ(d.result, (ReluctorWheelCounts{c.teeth, c.missing}));
        else EXPECT_FALSE(d.result);
    }
}

TEST(ReluctorWheelDialog, DraggedValueStoredBackAsACount) {
    // The fraction is cut off, not rounded: 60.75 gives 60 and 0.99 gives 0. Negative values and
    // NaN end at 0 and 1e20 at the largest count, since converting a double outside the range of
    // uint32_t directly is undefined behaviour.
    const std::pair<double, uint32_t> cases[] = {
        {60.75, 60}, {0.99, 0}, {-3.0, 0}, {1e20, std::numeric_limits<uint32_t>::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [v, count] : cases) EXPECT_EQ(reluctor_wheel_dialog::count_from_drag(v), count) << v;
}

class ReluctorWheelDialogFrames : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        reluctor_wheel_dialog::open(d);
    }
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { engine_template::show_reluctor_wheel_dialog(d, keys); });
    }
    ui_testing::HeadlessImGui gui;
    ReluctorWheelDialog d;
};

TEST_F(ReluctorWheelDialogFrames, EnterConfirmsTheDefaults) {
    frame();
    EXPECT_FALSE(d.fit_pending);
    frame({.enter = true});
    EXPECT_FALSE(d.open);
    EXPECT_EQ(d.result, (ReluctorWheelCounts{60, 2}));
}

TEST_F(ReluctorWheelDialogFrames, EnterWithTooManyMissingTeethKeepsTheDialog) {
    d.teeth_count = 3;
    d.missing_teeth_count = 3;
    frame({.enter = true});
    EXPECT_TRUE(d.open);
    EXPECT_FALSE(d.result);
    EXPECT_TRUE(d.error_shown);
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.result);
}

}  // namespace
}  // namespace ui
