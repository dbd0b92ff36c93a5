/*
 * Checks the dialog that asks for teeth and missing teeth, first through its functions and then
 * through headless frames that receive keys. Opening comes first; confirming closes the dialog and
 * leaves the counts in result, while Escape closes it with result empty.
 */
#include "ui/templates/reluctor_wheel_dialog.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/headless_imgui.hpp"

namespace ui {
namespace {

TEST(ReluctorWheelDialog, ConfirmTakesAnyPairOfCounts) {
    // The counts are independent: as many or more missing teeth than teeth are confirmed too.
    const ReluctorWheelCounts cases[] = {{60, 2}, {1, 0}, {500, 50}, {2, 2}, {1, 5}, {36, 40}};
    for (const auto& c : cases) {
        ReluctorWheelDialog d;
        reluctor_wheel_dialog::open(d);
        d.teeth_count = c.teeth;
        d.missing_teeth_count = c.missing_teeth;
        reluctor_wheel_dialog::confirm(d);
        EXPECT_FALSE(d.open) << c.teeth << " " << c.missing_teeth;
        EXPECT_EQ(d.result, c);
    }
}

TEST(ReluctorWheelDialog, DraggedValueStoredBackAsACount) {
    // The fraction is cut, so 0.99 gives 0. Converting a double outside the range of uint32_t is
    // undefined in C++, so negative values, NaN and 1e20 have to be caught before the cast.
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
        // The keys count for this one frame only; the next call starts without them unless they
        // are passed again.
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

TEST_F(ReluctorWheelDialogFrames, EnterConfirmsMoreMissingTeethThanTeeth) {
    d.teeth_count = 3;
    d.missing_teeth_count = 7;
    // No frame is drawn before, so Enter works in the first one.
    frame({.enter = true});
    EXPECT_FALSE(d.open);
    EXPECT_EQ(d.result, (ReluctorWheelCounts{3, 7}));
}

TEST_F(ReluctorWheelDialogFrames, EscapeClosesWithoutResult) {
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.result);
}

}  // namespace
}  // namespace ui
