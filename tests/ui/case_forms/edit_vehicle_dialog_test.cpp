// The edit-vehicle dialog: what opening fills in, which plates a save accepts and what it hands
// over, and the keys and fitting frames of its window.

#include "ui/case_forms/edit_vehicle_dialog.hpp"

#include <gtest/gtest.h>

#include "cases/plate.hpp"
#include "i18n/messages.hpp"
#include "ui/headless_imgui.hpp"

namespace ui {
namespace {

using ui_testing::HeadlessImGui;

// Gives each test a dialog that already holds an earlier result and error, so a test can tell that
// open_for() clears them. The make has spaces around it, one text is blank, and the plate list
// contains the vehicle's own plate in normalised form.
EditVehicleDialog opened(std::string_view plate = "abc-1d23") {
    EditVehicleDialog d;
    d.result = EditVehicleResult{"old"};
    d.error = "stale";
    d.open_for("srv-v1", plate, " Fiat ", "Uno", "  ", {"XYZ9K88", "ABC1D23"});
    return d;
}

TEST(EditVehicleDialog, OpeningNormalisesThePlateAndDropsAnEarlierOutcome) {
    const EditVehicleDialog d = opened();
    EXPECT_EQ(d.plate, "ABC1D23");
    EXPECT_EQ(d.initial_plate, "ABC1D23");
    EXPECT_TRUE(d.open && d.focus_plate);
    EXPECT_EQ(d.fit_frames, 2);
    EXPECT_FALSE(d.result);
    EXPECT_TRUE(d.error.empty());
}

TEST(EditVehicleDialog, WhichPlatesASaveAccepts) {
    i18n::messages::set_locale("en");
    struct Row {
        const char* typed;
        const char* error;  // message id; none: saved
    };
    // The first two rows fail on form alone: six characters, then none. "xyz-9k88" normalises to
    // XYZ9K88, which the list gives to another vehicle.
    const Row rows[] = {
        {"ABC1D2", "save-case-plate-invalid"},
        {"", "save-case-plate-invalid"},
        {"xyz-9k88", "edit-vehicle-plate-taken"},
        {"abc1d23", nullptr},  // its own plate, although the list has it too
        {"QQQ1Q11", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        EditVehicleDialog d = opened();
        d.plate = r.typed;
        d.submit();
        // A refused save leaves the dialog open without a result, so the user can correct the
        // plate.
        if (r.error) {
            EXPECT_EQ(d.error, i18n::messages::tr_display(r.error));
            EXPECT_TRUE(d.open);
            EXPECT_FALSE(d.result);
        } else {
            EXPECT_FALSE(d.open);
            ASSERT_TRUE(d.result);
            EXPECT_EQ(d.result->plate, cases::normalize_plate(r.typed));
        }
    }
}

TEST(EditVehicleDialog, ASaveHandsOverTrimmedTextsAndThePlateItWasOpenedWith) {
    EditVehicleDialog d = opened();
    d.plate = "QQQ1Q11";
    d.submit();
    ASSERT_TRUE(d.result);
    // The last field stays ABC1D23 although the plate is now QQQ1Q11, so the receiver gets both
    // the old plate and the new one.
    EXPECT_EQ(*d.result, (EditVehicleResult{"srv-v1", "QQQ1Q11", "Fiat", "Uno", "", "ABC1D23"}));
}

TEST(EditVehicleDialog, EscapeAndCloseCancelEnterSaves) {
    HeadlessImGui gui;
    for (const DialogKeys keys : {DialogKeys{.escape = true}, DialogKeys{.close_requested = true}, DialogKeys{.enter = true}}) {
        EditVehicleDialog d = opened();
        // The keys work on the very first frame, while fit_frames is still 2.
        gui.frame([&] { (void)edit_vehicle_dialog::show_viewport(d, keys); });
        EXPECT_FALSE(d.open);
        EXPECT_EQ(d.result.has_value(), keys.enter);
    }
}

TEST(EditVehicleDialog, TheWindowFitsItselfInItsFirstTwoFrames) {
    HeadlessImGui gui;
    EditVehicleDialog d = opened();
    bool more = false;
    // Each fitting frame takes one off fit_frames, 2 to 1 to 0, and returns true to ask for
    // another frame.
    for (int expected : {1, 0}) {
        gui.frame([&] { more = edit_vehicle_dialog::show_viewport(d, {}); });
        EXPECT_TRUE(more);
        EXPECT_EQ(d.fit_frames, expected);
    }
    // With the count at 0 no further frame is requested, and the dialog stays open.
    gui.frame([&] { more = edit_vehicle_dialog::show_viewport(d, {}); });
    EXPECT_FALSE(more);
    EXPECT_TRUE(d.open);
}

}  // namespace
}  // namespace ui
