/*
 * Checks the dialog that offers a cylinder count, a preset firing order and a transducer cylinder,
 * then turns into a busy view once a choice is accepted. The first tests call the state functions
 * directly; the later ones run whole headless frames, so that keys and the repaint answer pass
 * through show(). Accepting stores the result and sets loading but leaves the dialog open, since
 * the application takes the result from there. The fit_frames counter ties the two views together:
 * opening and accepting both set it to 2, and drawn frames count it down.
 */
#include "ui/templates/engine_config_dialog.hpp"

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/headless_imgui.hpp"

namespace ui {
namespace {

using Texts = std::vector<std::string>;

TEST(EngineConfigDialog, StartsWithTheFourCylinderPresets) {
    const auto d = EngineConfigDialog::initial();
    EXPECT_EQ(d.cylinders, 4u);
    EXPECT_EQ(d.firing_order_choices, (Texts{"1, 3, 4, 2", "1, 4, 3, 2"}));
    EXPECT_EQ(d.selected_firing_order, 0u);
    EXPECT_EQ(d.transducer_cylinder, 1u);
    EXPECT_FALSE(d.open || d.loading || d.result);
}

TEST(EngineConfigDialog, CylinderCountDrivesTheOtherRows) {
    auto d = EngineConfigDialog::initial();
    engine_config_dialog::open(d);
    d.selected_firing_order = 1;
    d.transducer_cylinder = 3;
    // Index 1 and cylinder 3 would both still be valid for six cylinders, yet a new count puts
    // both back to the first choice.
    engine_config_dialog::select_cylinders(d, 6);
    EXPECT_EQ(d.firing_order_choices, (Texts{"1, 2, 3, 4, 5, 6", "1, 5, 3, 6, 2, 4", "1, 6, 5, 2, 3, 4"}));
    EXPECT_EQ(d.selected_firing_order, 0u);
    EXPECT_EQ(d.transducer_cylinder, 1u);

    // One cylinder: no transducer row, transducer cylinder 1.
    d.transducer_cylinder = 4;
    // The count is written directly because select_cylinders would reset the transducer cylinder
    // itself and leave the clamp nothing to do.
    d.cylinders = 1;
    engine_config_dialog::clamp_transducer_cylinder(d);
    EXPECT_EQ(d.transducer_cylinder, 1u);
    // More than the count falls back to 1; within it stays.
    d.cylinders = 3;
    d.transducer_cylinder = 3;
    engine_config_dialog::clamp_transducer_cylinder(d);
    EXPECT_EQ(d.transducer_cylinder, 3u);
    d.cylinders = 2;
    engine_config_dialog::clamp_transducer_cylinder(d);
    EXPECT_EQ(d.transducer_cylinder, 1u);
}

TEST(EngineConfigDialog, AcceptsOnlyAPreset) {
    auto d = EngineConfigDialog::initial();
    engine_config_dialog::open(d);
    d.transducer_cylinder = 3;
    ASSERT_TRUE(engine_config_dialog::accept(d));
    EXPECT_EQ(d.result, (elements::EngineConfiguration{4, "1, 3, 4, 2"}));
    EXPECT_TRUE(d.loading);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.fit_frames, 2);

    // A count without presets offers nothing, and accepting it does not enter the busy view.
    engine_config_dialog::open(d);
    // The state comes from an accepted dialog, so the checks below also need loading and the
    // result to have been cleared on the way here.
    engine_config_dialog::select_cylinders(d, 7);
    EXPECT_TRUE(d.firing_order_choices.empty());
    EXPECT_FALSE(engine_config_dialog::accept(d));
    EXPECT_FALSE(d.loading);
    EXPECT_FALSE(d.result);
    // Nor does a selection past the list.
    engine_config_dialog::select_cylinders(d, 4);
    // Four cylinders have two presets, indices 0 and 1, so 2 is the first index past the end.
    d.selected_firing_order = 2;
    EXPECT_FALSE(engine_config_dialog::accept(d));
    EXPECT_FALSE(d.loading);
}

class EngineConfigDialogFrames : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        engine_config_dialog::open(d);
    }
    // Runs one frame and returns what show() answers: whether another repaint is wanted. The fit
    // flag is taken from the counter before show() can change it.
    bool frame(DialogKeys keys = {}) {
        bool repaint = false;
        gui.frame([&] { repaint = engine_config_dialog::show(d, d.fit_frames > 0, keys); });
        return repaint;
    }
    ui_testing::HeadlessImGui gui;
    EngineConfigDialog d = EngineConfigDialog::initial();
};

TEST_F(EngineConfigDialogFrames, FittedInTheTwoFramesAfterOpeningAndAfterAccepting) {
    EXPECT_TRUE(frame());
    EXPECT_EQ(d.fit_frames, 1);
    EXPECT_TRUE(frame());
    EXPECT_EQ(d.fit_frames, 0);
    EXPECT_FALSE(frame());  // choosing, fitted: nothing to repaint for

    // The accepting frame does not use up a fit: the counter still reads 2 after it, and the next
    // two frames bring it to 0.
    frame({.enter = true});
    EXPECT_TRUE(d.loading);
    EXPECT_EQ(d.fit_frames, 2);
    frame();
    frame();
    EXPECT_EQ(d.fit_frames, 0);
    EXPECT_TRUE(frame());  // the spinner keeps turning
}

TEST_F(EngineConfigDialogFrames, BusyViewIgnoresEnterEscapeAndClose) {
    frame({.enter = true});
    ASSERT_TRUE(d.loading);
    // With the result emptied, a second acceptance by Enter would show up as a new result in the
    // loop below.
    d.result.reset();  // taken by the application
    // The keys go to the same dialog one after another, so each must leave the busy state intact
    // for the next.
    const DialogKeys keys[] = {{.enter = true}, {.escape = true}, {.close_requested = true}};
    for (const DialogKeys& k : keys) {
        frame(k);
        EXPECT_TRUE(d.open);
        EXPECT_TRUE(d.loading);
        EXPECT_FALSE(d.result);
    }
}

TEST_F(EngineConfigDialogFrames, EscapeWhileChoosingClosesWithoutResult) {
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.result);
}

}  // namespace
}  // namespace ui
