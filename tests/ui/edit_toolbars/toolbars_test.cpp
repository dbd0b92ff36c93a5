/*
 * Checks the arrow and circle toolbars without ImGui, along with the placement and id helpers they
 * share. The tests add shapes to a CanvasState, pass colour and size input to apply() by index,
 * and read back the shape, the value kept for new shapes and the flag for a change. Colours also
 * go to the global settings, and the returned result then asks for them to be saved. The settings
 * are therefore reset before and after each test.
 */
#include <gtest/gtest.h>

#include "settings/store.hpp"
#include "ui/edit_toolbars/arrow.hpp"
#include "ui/edit_toolbars/circle.hpp"
#include "ui/edit_toolbars/shared.hpp"

namespace ui {
namespace {

using util::Rgba8;

class ShapeToolbars : public ::testing::Test {
protected:
    void SetUp() override { settings::store().replace(settings::Settings::defaults()); }
    void TearDown() override { settings::store().replace(settings::Settings::defaults()); }

    // The arrow runs up and to the left, from (100, 300) to (50, 20), so its top left corner is
    // not its start point. Without a size it takes the one kept for new arrows.
    elements::Arrow& add_arrow(std::optional<uint16_t> size = std::nullopt) {
        elements::Arrow a;
        a.x1 = 100;
        a.y1 = 300;
        a.x2 = 50;
        a.y2 = 20;
        a.size = size;
        c.drawing_state.arrows.push_back(a);
        return c.drawing_state.arrows.back();
    }
    // Negative width and height make the circle reach left and up from (200, 200), so its box
    // starts at (150, 170).
    elements::Circle& add_circle(std::optional<float> width = std::nullopt) {
        elements::Circle circle;
        circle.x = 200;
        circle.y = 200;
        circle.width = -50;
        circle.height = -30;
        circle.stroke_width = width;
        c.drawing_state.circles.push_back(circle);
        return c.drawing_state.circles.back();
    }

    interaction::CanvasState c;
};

TEST_F(ShapeToolbars, PlacementAboveTheElementNeverAboveTheWindow) {
    // The toolbar sits 44 points above the top of the shape. For the arrow 20 - 44 would be
    // negative, so y stops at 0; for the circle it is 170 - 44 = 126.
    EXPECT_EQ(arrow_edit_toolbar::position(add_arrow(), {}), (canvas::Vec2{50, 0}));
    EXPECT_EQ(circle_edit_toolbar::position(add_circle(), {}), (canvas::Vec2{150, 126}));
    // The rise is in screen points, whatever the canvas scale.
    EXPECT_EQ(circle_edit_toolbar::position(add_circle(), {0.5f, {10, 100}}), (canvas::Vec2{85, 141}));
    // Both numbers are part of the id, so a change in either one gives ImGui a different window.
    EXPECT_EQ(toolbar_id("arrow_edit_toolbar", 2, 7), "##arrow_edit_toolbar-2-7");
    EXPECT_NE(toolbar_id("arrow_edit_toolbar", 2, 7), toolbar_id("arrow_edit_toolbar", 2, 8));
}

TEST(ToolbarPlacement, KeptInsideTheWindow) {
    struct Case {
        canvas::Vec2 pos;
        canvas::Vec2 size;
        canvas::Vec2 expected;
    };
    // A toolbar that sticks out ends at the edge: 1000 - 300 = 700 across, 800 - 40 = 760 down.
    // The left and top limits win over the right and bottom ones, so a width of 1200 gives 0 and
    // not -200.
    const canvas::Vec2 window{1000, 800};
    const Case cases[] = {
        {{100, 100}, {300, 40}, {100, 100}},   // room enough: unchanged
        {{900, 100}, {300, 40}, {700, 100}},   // past the right edge: moved left
        {{100, 790}, {300, 40}, {100, 760}},   // past the bottom: moved up
        {{-20, -5}, {300, 40}, {0, 0}},        // left of and above the window
        {{500, 100}, {1200, 40}, {0, 100}},    // wider than the window: its left edge shows
        {{900, 100}, {0, 0}, {900, 100}},      // size not known yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keep_inside_window(c.pos, c.size, window), c.expected) << c.pos.x << "," << c.pos.y;
    }
}

TEST_F(ShapeToolbars, ArrowThickness) {
    add_arrow(5);
    auto r = arrow_edit_toolbar::apply(c, 0, {}, {.minus = true});  // 5 is the floor: nothing
    EXPECT_EQ(c.drawing_state.arrows[0].size, 5);
    // A step that changes nothing also leaves the size for new arrows at 14, instead of taking
    // over this arrow's 5.
    EXPECT_EQ(c.canvas_input.arrow_size, 14);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);
    EXPECT_FALSE(r.save_settings);

    add_arrow();
    arrow_edit_toolbar::apply(c, 1, {}, {.plus = true});  // from the default 14
    EXPECT_EQ(c.drawing_state.arrows[1].size, 15);
    EXPECT_EQ(c.canvas_input.arrow_size, 15);
    EXPECT_TRUE(c.canvas_input.toolbar_changed);

    // A drag may pass the limits and is cut back to the range from 5 to 100.
    arrow_edit_toolbar::apply(c, 1, {}, {.dragged = 250.0});  // clamped
    EXPECT_EQ(c.drawing_state.arrows[1].size, 100);
    arrow_edit_toolbar::apply(c, 1, {}, {.plus = true});  // 100 is the ceiling
    EXPECT_EQ(c.drawing_state.arrows[1].size, 100);
}

TEST_F(ShapeToolbars, ColourRecoloursAndBecomesTheDefault) {
    add_arrow();
    const Rgba8 yellow = kPresetColors[1];
    // The next step only proves something if the default is yellow beforehand: choosing the same
    // colour must still write it to an arrow that has none.
    ASSERT_EQ(settings::get().default_arrow_color, yellow);
    // The swatch of the colour already shown still writes it.
    auto r = arrow_edit_toolbar::apply(c, 0, {.swatch = yellow}, {});
    EXPECT_EQ(c.drawing_state.arrows[0].color, yellow);
    EXPECT_TRUE(r.save_settings);
    EXPECT_TRUE(c.canvas_input.toolbar_changed);

    add_circle();
    const Rgba8 orange{255, 128, 0, 255};
    // Both inputs arrive in one call, so their order decides which colour stays.
    r = circle_edit_toolbar::apply(c, 0, {.swatch = kPresetColors[2], .picked = orange}, {});
    EXPECT_EQ(c.drawing_state.circles[0].color, orange);  // swatch first, then the picker
    EXPECT_EQ(settings::get().default_circle_color, orange);
    // Each kind of shape has its own default, so recolouring a circle leaves the arrows' default
    // alone.
    EXPECT_EQ(settings::get().default_arrow_color, yellow);
    EXPECT_TRUE(r.save_settings);
}

TEST_F(ShapeToolbars, CircleWidthInHalfSteps) {
    add_circle(1.2f);
    // 1.2 - 0.5 would be 0.7, below the smallest width, so the result is 1.0.
    circle_edit_toolbar::apply(c, 0, {}, {.minus = true});
    EXPECT_FLOAT_EQ(*c.drawing_state.circles[0].stroke_width, 1.0f);
    EXPECT_FLOAT_EQ(c.canvas_input.circle_stroke_width, 1.0f);
    // The flag is still up from the step before and has to be lowered here, or the next check
    // could not show that a step at the floor leaves it alone.
    c.canvas_input.toolbar_changed = false;
    circle_edit_toolbar::apply(c, 0, {}, {.minus = true});
    EXPECT_FLOAT_EQ(*c.drawing_state.circles[0].stroke_width, 1.0f);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);

    // A circle without a width shows the width for new circles (1.0 since the change above).
    add_circle();
    // The step starts from the width shown, 1.0 + 0.5 = 1.5, and gives the circle a width of its
    // own.
    circle_edit_toolbar::apply(c, 1, {}, {.plus = true});
    EXPECT_FLOAT_EQ(*c.drawing_state.circles[1].stroke_width, 1.5f);
    circle_edit_toolbar::apply(c, 1, {}, {.dragged = 0.2});
    EXPECT_FLOAT_EQ(*c.drawing_state.circles[1].stroke_width, 1.0f);
}

TEST_F(ShapeToolbars, IndexPastTheListChangesNothing) {
    add_arrow();
    // The list holds one arrow, so index 3 matches none. Both the colour and the size input are
    // dropped, and no saving is asked for.
    const auto r = arrow_edit_toolbar::apply(c, 3, {.swatch = kPresetColors[0]}, {.plus = true});
    EXPECT_FALSE(r.save_settings);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);
    EXPECT_FALSE(c.drawing_state.arrows[0].color);
}

}  // namespace
}  // namespace ui
