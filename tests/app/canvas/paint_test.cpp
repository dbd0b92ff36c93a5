/*
 * Checks the conversions around canvas painting: clock to caret visibility, canvas state to paint
 * inputs, and paint result to the rectangles that interaction uses.
 */
#include "app/canvas/paint.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using interaction::ActiveTool;

TEST(CanvasPaint, CaretBlinksEvery530Milliseconds) {
    struct Case {
        double clock;
        bool visible;
    };
    // Each phase lasts 0.53 s and its end belongs to the next one: 0.52 is still on, 0.53 is off,
    // 1.06 starts the second cycle, and 1.6 lies in the fourth phase (1.59 to 2.12), which is off.
    const Case cases[] = {{0.0, true}, {0.52, true}, {0.53, false}, {1.05, false}, {1.06, true}, {1.6, false}};
    for (const auto& c : cases) EXPECT_EQ(caret_visible(c.clock), c.visible) << c.clock;
}

TEST(CanvasPaint, InputsFromTheCanvasState) {
    interaction::CanvasState c;
    c.canvas_input.selected_arrow = 2;
    c.canvas_input.hovered_circle = 1;
    c.canvas_input.overlay_hovered = true;
    c.canvas_input.caret_clock = 0.6;
    c.typing_style.font_size = 30;
    c.active_tool = ActiveTool::OverlaySelected;
    auto in = paint_inputs(c);
    EXPECT_EQ(in.selected_arrow, 2u);
    EXPECT_EQ(in.hovered_circle, 1u);
    EXPECT_TRUE(in.overlay_hovered);
    EXPECT_TRUE(in.overlay_selected);
    EXPECT_FALSE(in.logo_dragged);
    EXPECT_FALSE(in.caret_visible);
    EXPECT_EQ(in.typing_style.font_size, 30);
    EXPECT_FALSE(in.typing_style.color);
    // Both flags derive from the one active tool, so switching to the logo drag also ends the
    // overlay selection.
    c.active_tool = ActiveTool::DragLogo;
    EXPECT_TRUE(paint_inputs(c).logo_dragged);
    EXPECT_FALSE(paint_inputs(c).overlay_selected);

    canvas::CanvasPaintResult r;
    r.app_logo = canvas::Rect{{10, 10}, {130, 50}};
    const auto rects = painted_rects(r);
    EXPECT_FALSE(rects.company_logo);
    EXPECT_EQ(rects.app_logo, (interaction::RectF{{10, 10}, {130, 50}}));
}

}  // namespace
}  // namespace app
