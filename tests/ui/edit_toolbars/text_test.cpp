/*
 * Checks the text toolbar's logic without ImGui: a hand-filled Input goes through apply(), and the
 * outcome is read from the canvas state or through shown_values(). The mode decides where a change
 * lands: on the whole box, on the selected characters, or on the style of the text typed next.
 * Changes to the box, the undo history and the toolbar flag all meet in one CanvasState. A chosen
 * colour also reaches the global settings, which is why they are restored around each test.
 */
#include "ui/edit_toolbars/text.hpp"

#include <gtest/gtest.h>

#include "elements/text_box_edit.hpp"
#include "settings/store.hpp"

namespace ui::text_edit_toolbar {
namespace {

using elements::FontFamily;
using interaction::ActiveTool;

// Each test starts with one selected box of eight characters at size 16, without spans.
class TextToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        settings::store().replace(settings::Settings::defaults());
        elements::TextBox b;
        b.text = "abcdefgh";
        b.font_size = 16;
        b.font_color = {1, 2, 3, 255};
        b.font_family = FontFamily::LiberationSans;
        c.drawing_state.text_boxes.push_back(b);
        c.select_text_box(0);
    }
    void TearDown() override { settings::store().replace(settings::Settings::defaults()); }
    elements::TextBox& box() { return c.drawing_state.text_boxes[0]; }

    interaction::CanvasState c;
};

TEST_F(TextToolbar, ModeFollowsToolAndSelection) {
    EXPECT_EQ(mode_of(ActiveTool::TextBoxSelected, box()), Mode::WholeBox);
    EXPECT_EQ(mode_of(ActiveTool::EditText, box()), Mode::Caret);
    box().selection_anchor = 2;
    box().cursor = 5;
    EXPECT_EQ(mode_of(ActiveTool::SelectText, box()), Mode::Selection);
    // An anchor equal to the cursor is an empty selection, so the mode falls back to the caret.
    box().cursor = 2;
    EXPECT_EQ(mode_of(ActiveTool::EditText, box()), Mode::Caret);
}

// A plain box, only selected: the chosen family becomes the box's and one span over the text.
TEST_F(TextToolbar, WholeBoxFamily) {
    Input in;
    in.family = FontFamily::LiberationMono;
    apply(c, 0, Mode::WholeBox, in);
    EXPECT_EQ(box().font_family, FontFamily::LiberationMono);
    ASSERT_EQ(box().spans.size(), 1u);
    // The end of a span is exclusive, so 8 covers all of "abcdefgh".
    EXPECT_EQ(box().spans[0].end, 8u);
    EXPECT_EQ(box().spans[0].font_family, FontFamily::LiberationMono);
    EXPECT_TRUE(c.canvas_input.toolbar_changed);
    ASSERT_EQ(c.text_history.undo_stack().size(), 1u);
    EXPECT_TRUE(c.text_history.undo_stack()[0].spans.empty());  // the state from before
}

TEST_F(TextToolbar, WholeBoxBoldShownAndCleared) {
    // Bold over 0 to 8 covers the whole text, so the toggle shows as on and the next click clears
    // it.
    elements::text_box::toggle_flag(box(), 0, 8, elements::StyleFlag::Bold);
    EXPECT_TRUE(shown_values(box(), Mode::WholeBox, {}).flags[0]);
    Input in;
    in.flag_clicked[0] = true;
    apply(c, 0, Mode::WholeBox, in);
    EXPECT_FALSE(shown_values(box(), Mode::WholeBox, {}).flags[0]);
    for (const auto& s : box().spans) EXPECT_FALSE(s.bold);
}

// Caret mode: the toggle sets the style of the next typed text and no span.
TEST_F(TextToolbar, CaretModeSetsTheTypingStyle) {
    box().cursor = 4;
    Input in;
    // Index 0 is the bold toggle.
    in.flag_clicked[0] = true;
    in.color.swatch = kPresetColors[4];
    const auto r = apply(c, 0, Mode::Caret, in);
    EXPECT_EQ(c.typing_style.bold, true);
    EXPECT_EQ(c.typing_style.color, kPresetColors[4]);
    EXPECT_TRUE(box().spans.empty());
    // A colour in any mode is stored as the default text colour.
    EXPECT_EQ(settings::get().default_text_color, kPresetColors[4]);
    EXPECT_TRUE(r.save_settings);
    // The caret's values come from the typing style laid over the box's own, which is how the
    // toggle shows as on while the text has no bold span.
    const Shown shown = shown_values(box(), Mode::Caret, c.typing_style);
    EXPECT_TRUE(shown.flags[0]);
    EXPECT_EQ(shown.color, kPresetColors[4]);
}

TEST_F(TextToolbar, SelectionModeSize) {
    box().selection_anchor = 2;
    box().cursor = 5;
    Input in;
    in.size.dragged = 20;
    apply(c, 0, Mode::Selection, in);
    // Sizing characters 2 to 5 cuts the text into three spans, ending at 2, 5 and 8. The outer two
    // carry no size and so keep following the box's 16.
    ASSERT_EQ(box().spans.size(), 3u);
    EXPECT_EQ(box().spans[0].end, 2u);
    EXPECT_FALSE(box().spans[0].font_size);
    EXPECT_EQ(box().spans[1].end, 5u);
    EXPECT_EQ(box().spans[1].font_size, 20);
    EXPECT_EQ(box().spans[2].end, 8u);
    EXPECT_EQ(box().font_size, 16);
    // The chosen size is also kept in the canvas input, although the box's own size did not
    // change.
    EXPECT_EQ(c.canvas_input.text_size, 20);
    EXPECT_EQ(shown_values(box(), Mode::Selection, {}).size, 20);
}

TEST_F(TextToolbar, SizeLimits) {
    // 8 is the smallest size and 50 the largest. A step beyond either is no change, so it raises
    // no flag and adds no undo entry.
    box().font_size = 8;
    Input minus;
    minus.size.minus = true;
    apply(c, 0, Mode::WholeBox, minus);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);
    EXPECT_TRUE(c.text_history.undo_stack().empty());
    box().font_size = 50;
    Input plus;
    plus.size.plus = true;
    apply(c, 0, Mode::WholeBox, plus);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);
    Input drag;
    // A dragged value outside the range is clamped rather than ignored: 3 becomes 8.
    drag.size.dragged = 3;
    apply(c, 0, Mode::WholeBox, drag);
    EXPECT_EQ(box().font_size, 8);
}

TEST_F(TextToolbar, FamilyOutsideTheListIsShownAsIs) {
    // The toolbar's list does not offer this family, yet a box that has it must not be shown under
    // another name.
    box().font_family = FontFamily::NotoSerif;
    EXPECT_EQ(shown_values(box(), Mode::WholeBox, {}).family, FontFamily::NotoSerif);
    EXPECT_EQ(elements::font_family_info(FontFamily::NotoSerif).label, "Noto Serif");
}

TEST_F(TextToolbar, PlacementFiftyPointsAbove) {
    box().x = 30;
    box().y = 80;
    EXPECT_EQ(position(box(), {}), (canvas::Vec2{30, 30}));
    // The rise is taken after scaling: y is 80 * 2 - 50 = 110, and x is 30 * 2 = 60.
    EXPECT_EQ(position(box(), {2.0f, {0, 0}}), (canvas::Vec2{60, 110}));
}

}  // namespace
}  // namespace ui::text_edit_toolbar
