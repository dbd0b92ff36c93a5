// The order of the handler's stages, driven with synthetic frames.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas_driver.hpp"
#include "i18n/messages.hpp"

namespace interaction {
namespace {

using namespace interaction::testing;
using elements::Orientation;

TEST(InputStages, ALockedCanvasIgnoresPointerAndKeys) {
    CanvasDriver d;
    d.drawing().vertical_marker_zero_degrees = marker(300);
    d.drawing().arrows.push_back(arrow(100, 100, 200, 100));
    d.canvas.canvas_locked = true;
    d.move(300, 400);
    EXPECT_FALSE(d.drawing().vertical_marker_zero_degrees->highlighted);
    EXPECT_FALSE(d.last.cursor);
    d.key(Key::Delete);
    d.click(150, 100);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_EQ(d.drawing().arrows.size(), 1u);
    EXPECT_FALSE(d.canvas.can_undo());
}

TEST(InputStages, KeysRunBeforeTheClickOfTheSameFrame) {
    // Delete enters remove mode and the click of the same frame already removes.
    CanvasDriver d;
    d.drawing().arrows.push_back(arrow(100, 100, 200, 100));
    d.press(150, 100);
    CanvasInput in;
    in.pointer = PointF{150, 100};
    in.primary_released = true;
    in.events.push_back(InputEvent::press(Key::Delete));
    d.frame(in);
    EXPECT_TRUE(d.drawing().arrows.empty());
    EXPECT_EQ(d.tool(), ActiveTool::None);
}

TEST(InputStages, KeysWorkWithoutThePointerOverTheCanvas) {
    CanvasDriver d;
    CanvasInput in;
    in.pointer.reset();
    in.events.push_back(InputEvent::press(Key::Delete));
    d.frame(in);
    EXPECT_EQ(d.tool(), ActiveTool::RemoveElement);
    EXPECT_EQ(d.canvas.status_hint, i18n::messages::tr("click-the-element-to-remove"));
}

TEST(InputStages, HoverAfterADragEndSeesTheToolItEndedIn) {
    // The drag end returns to None in the frame of the release, and the hover of that frame
    // (which runs only in None) takes the marker under the pointer in hand again.
    CanvasDriver d;
    d.drawing().horizontal_marker_zero_oscilloscope = marker(300, Orientation::Horizontal);
    d.move(500, 300);
    ASSERT_EQ(d.state().active_marker.kind, MarkerKind::HorizontalZero);
    d.drag(500, 300, 500, 350);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_EQ(d.drawing().horizontal_marker_zero_oscilloscope->coordinate, 350);
    EXPECT_EQ(d.state().active_marker.kind, MarkerKind::HorizontalZero);
    EXPECT_TRUE(d.drawing().horizontal_marker_zero_oscilloscope->highlighted);
}

TEST(InputStages, WheelNudgesTheMarkerTheLastHoverTookInHand) {
    CanvasDriver d;
    d.drawing().vertical_marker_zero_degrees = marker(300);
    d.move(302, 200);
    CanvasInput up;
    up.wheel_y = 1.0f;
    d.frame(up);
    EXPECT_EQ(d.drawing().vertical_marker_zero_degrees->label_offset, -3);
    CanvasInput down;
    down.wheel_y = -2.0f;
    d.frame(down);
    d.frame(down);
    EXPECT_EQ(d.drawing().vertical_marker_zero_degrees->label_offset, 3);
    CanvasInput over_layer;
    over_layer.wheel_y = 1.0f;
    over_layer.pointer_over_floating_layer = true;
    d.frame(over_layer);
    EXPECT_EQ(d.drawing().vertical_marker_zero_degrees->label_offset, 3);
}

TEST(InputStages, ADoubleClickEndsThePointerStagesOfItsFrame) {
    // The first click fixes the placed marker (tool None); the second click of the double click
    // would select the arrow under it, but the double click ends the frame before the click and
    // hover stages.
    CanvasDriver d;
    d.drawing().arrows.push_back(arrow(100, 300, 400, 300));
    d.drawing().intermediate_vertical_markers.push_back(marker(400));
    d.canvas.active_tool = ActiveTool::PlaceMarker;
    d.state().active_marker = {MarkerKind::IntermediateVertical, 0};
    d.double_click(250, 300);
    EXPECT_EQ(d.drawing().intermediate_vertical_markers[0].coordinate, 250);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_FALSE(d.canvas.can_undo());
    EXPECT_FALSE(d.last.cursor);
}

TEST(InputStages, CaretClockRunsAndAsksForABlinkRepaintWhileEditing) {
    CanvasDriver d;
    d.drawing().text_boxes.push_back(text_box(100, 100, 200));
    d.canvas.select_text_box(0);
    d.canvas.active_tool = ActiveTool::EditText;
    d.move(600, 600);
    auto out = d.move(600, 600);
    EXPECT_NEAR(d.state().caret_clock, 0.032, 1e-6);
    ASSERT_TRUE(out.repaint_after);
    EXPECT_DOUBLE_EQ(*out.repaint_after, kCaretRepaintSeconds);
    d.canvas.active_tool = ActiveTool::None;
    EXPECT_FALSE(d.move(600, 600).repaint_after);
}

TEST(InputStages, CursorIsLeftToTheWindowNearItsBorder) {
    CanvasDriver d;
    d.canvas.active_tool = ActiveTool::InsertCircle;
    EXPECT_EQ(d.move(500, 400).cursor, CursorShape::Crosshair);
    EXPECT_FALSE(d.move(995, 400).cursor);
    EXPECT_FALSE(d.move(500, 5).cursor);
}

TEST(InputStages, HoverTrackingRunsInEveryTool) {
    CanvasDriver d;
    d.drawing().arrows.push_back(arrow(100, 100, 300, 100));
    d.drawing().circles.push_back(circle(500, 500, 100, 100));
    d.drawing().pressure_waveform = overlay(700, 100, 200, 200);
    d.canvas.active_tool = ActiveTool::InsertCircle;
    d.move(200, 104);
    EXPECT_EQ(d.state().hovered_arrow, 0u);
    d.move(600, 550);
    EXPECT_FALSE(d.state().hovered_arrow);
    EXPECT_EQ(d.state().hovered_circle, 0u);
    d.move(800, 200);
    EXPECT_TRUE(d.state().overlay_hovered);
}

// The hover frame of an element ends when the pointer leaves the window, or goes over another
// window in front of the canvas, not when it next comes back over the canvas.
TEST(InputStages, HoverEndsWhenThePointerLeavesTheCanvas) {
    struct Case {
        const char* name;
        PointF over;
    };
    const Case cases[] = {
        {"arrow", {200, 104}}, {"circle", {600, 550}}, {"text box", {150, 410}}, {"overlay", {800, 200}}};
    struct Way {
        const char* name;
        std::function<void(CanvasDriver&)> go;
    };
    const Way ways[] = {
        {"left the window", [](CanvasDriver& d) { d.leave(); }},
        {"over another window", [](CanvasDriver& d) {
            CanvasInput in;
            in.pointer = PointF{200, 104};
            in.pointer_over_other_window = true;
            d.frame(in);
        }},
    };
    auto hovered = [](const CanvasInputState& s) {
        return s.hovered_arrow || s.hovered_circle || s.hovered_text_box || s.overlay_hovered;
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            CanvasDriver d;
            d.drawing().arrows.push_back(arrow(100, 100, 300, 100));
            d.drawing().circles.push_back(circle(500, 500, 100, 100));
            d.drawing().text_boxes.push_back(text_box(100, 400, 200));
            d.drawing().pressure_waveform = overlay(700, 100, 200, 200);
            d.move(c.over.x, c.over.y);
            ASSERT_TRUE(hovered(d.state()));
            way.go(d);
            EXPECT_FALSE(hovered(d.state()));
        }
    }
}

TEST(InputStages, DrawingPointsFollowTheCanvasMapping) {
    // screen = drawing * 2 + (100, 50): a click at screen (700, 450) is drawing (300, 200).
    CanvasDriver d;
    d.canvas.canvas_scale = 2.0f;
    d.canvas.canvas_origin = {100.0f, 50.0f};
    d.drawing().intermediate_vertical_markers.push_back(marker(0));
    d.canvas.active_tool = ActiveTool::PlaceMarker;
    d.state().active_marker = {MarkerKind::IntermediateVertical, 0};
    d.click(701, 450);
    EXPECT_EQ(d.drawing().intermediate_vertical_markers[0].coordinate, 300);
}

}  // namespace
}  // namespace interaction
