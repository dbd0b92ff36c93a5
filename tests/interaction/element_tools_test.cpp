// Creating, selecting, dragging, removing, copying and pasting elements through the handler.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "canvas_driver.hpp"
#include "i18n/messages.hpp"
#include "interaction/text_history.hpp"
#include "settings/store.hpp"

namespace interaction {
namespace {

using namespace interaction::testing;
using elements::Orientation;
using elements::ReluctorWheelMarker;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(ElementTools, OverlappingArrowsDragTheOneWithTheLowerIndex) {
    CanvasDriver d;
    // The arrows cross at (250, 200), where the press lands, so both are candidates and the index
    // breaks the tie. The drag is (10, 15) in all: x1 goes from 100 to 110 and y2 from 200 to 215.
    d.drawing().arrows = {arrow(100, 200, 400, 200), arrow(250, 50, 250, 350)};
    d.drag(250, 200, 260, 215);
    EXPECT_EQ(d.drawing().arrows[0].x1, 110);
    EXPECT_EQ(d.drawing().arrows[0].y2, 215);
    EXPECT_EQ(d.drawing().arrows[1].x1, 250);
    EXPECT_EQ(d.tool(), ActiveTool::ArrowSelected);
    EXPECT_EQ(d.state().selected_arrow, 0u);
}

TEST(ElementTools, SelectingTakesASnapshotAndUndoActsOnlyInNone) {
    CanvasDriver d;
    d.drawing().circles.push_back(circle(100, 100, 200, 100));
    const auto before = d.drawing().clone();
    const uint32_t generation = d.state().selection_generation;
    d.state().toolbar_changed = true;
    // (300, 150) is the rightmost point of the outline, as the box spans 100..300 by 100..200.
    d.click(300, 150);
    ASSERT_EQ(d.tool(), ActiveTool::CircleSelected);
    EXPECT_EQ(d.state().selected_circle, 0u);
    EXPECT_EQ(d.state().selection_generation, generation + 1);
    EXPECT_FALSE(d.state().toolbar_changed);
    EXPECT_TRUE(d.canvas.can_undo());

    d.ctrl(Key::Z);  // a selected element: no undo
    EXPECT_TRUE(d.canvas.can_undo());
    EXPECT_FALSE(d.canvas.can_redo());
    d.key(Key::Escape);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_FALSE(d.state().selected_circle);
    // The entry on the undo stack is the one taken on selecting. Nothing was changed since, so
    // undoing it empties the stack and leaves a drawing equal to the first one; redo then puts the
    // entry back.
    d.ctrl(Key::Z);
    EXPECT_FALSE(d.canvas.can_undo());
    EXPECT_EQ(d.drawing(), before);
    d.ctrl(Key::Z, /*shift=*/true);
    EXPECT_TRUE(d.canvas.can_undo());
}

TEST(ElementTools, DrawnCircleGrowsWithTheDragAndOneUndoRemovesIt) {
    CanvasDriver d;
    // A drawn circle takes its colour from the settings store but its stroke width from the canvas
    // input state, so the test sets both to values it can recognise.
    settings::update([](settings::Settings& s) { s.default_circle_color = {1, 2, 3, 4}; });
    d.canvas.active_tool = ActiveTool::InsertCircle;
    d.state().circle_stroke_width = 3.5f;
    d.press(300, 300);
    d.move(250, 280);
    EXPECT_EQ(d.tool(), ActiveTool::DrawCircle);
    // The hint shows sizes without a sign, while the circle stores signed ones: from 300 to 250
    // reads as 50 here, and the finished drag to 200 is stored as a width of -100 with x still at
    // the press point.
    EXPECT_EQ(d.canvas.status_hint, "Drawing circle: 50x20");
    d.move(200, 260);
    d.release(200, 260);
    ASSERT_EQ(d.drawing().circles.size(), 1u);
    const auto& c = d.drawing().circles[0];
    EXPECT_EQ(c.x, 300);
    EXPECT_EQ(c.width, -100);
    EXPECT_EQ(c.height, -40);
    EXPECT_EQ(c.stroke_width, 3.5f);
    EXPECT_EQ(c.color, (util::Rgba8{1, 2, 3, 4}));
    EXPECT_EQ(d.tool(), ActiveTool::CircleSelected);
    EXPECT_TRUE(d.canvas.status_hint.empty());
    // Undo does nothing while the circle is selected, so Escape has to come first. One undo is
    // enough although the drag took several frames.
    d.key(Key::Escape);
    d.ctrl(Key::Z);
    EXPECT_TRUE(d.drawing().circles.empty());
}

TEST(ElementTools, TextBoxKeepsItsMinimumWidthFromEitherEdge) {
    CanvasDriver d;
    d.drawing().text_boxes.push_back(text_box(100, 100, 200));
    // A reference into the vector: it stays valid only as long as no box is added or removed
    // during the test.
    auto& b = d.drawing().text_boxes[0];
    // Right edge at x + line_width + 4.
    d.press(304, 110);
    d.move(160, 110);
    d.move(151, 110);
    // Taking the edge to 120 would leave about 20 units; the width has to stop at 51 instead.
    d.move(120, 110);
    d.release(120, 110);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.line_width, 51);
    EXPECT_EQ(d.tool(), ActiveTool::TextBoxSelected);
    d.key(Key::Escape);
    // press() and release() called by hand do not add the second that click() and drag() add, so
    // the clock is moved on here to keep the two gestures apart.
    d.time += 1.0;

    b.line_width = 200;
    d.press(100, 110);
    d.move(150, 110);
    // 300 - 249 = 51 is the smallest width allowed. The next move, to 280, would leave 20, so x
    // has to stop together with the width or the right edge would be pushed along.
    d.move(249, 110);
    d.move(280, 110);
    d.release(280, 110);
    EXPECT_EQ(b.x, 249);
    EXPECT_EQ(b.line_width, 51);  // the right edge stayed at 300
}

TEST(ElementTools, CircleDraggedByItsLeftEdgePastItsRightTurnsInsideOut) {
    CanvasDriver d;
    d.drawing().circles.push_back(circle(100, 100, 100, 100));
    // The right edge stays at 200 while the left one goes to 250, so the width becomes 200 - 250 =
    // -50. A negative size is a valid state of a circle, and code that reads the box must
    // normalise it first.
    d.drag(100, 150, 250, 150);
    EXPECT_EQ(d.drawing().circles[0].x, 250);
    EXPECT_EQ(d.drawing().circles[0].width, -50);
    EXPECT_EQ(d.tool(), ActiveTool::CircleSelected);
    d.key(Key::Escape);
    d.click(250, 150);  // on the outline of the normalised box 200..250
    EXPECT_EQ(d.tool(), ActiveTool::CircleSelected);
}

TEST(ElementTools, DragFromASelectedCircleOntoAnotherMovesThatOne) {
    CanvasDriver d;
    d.drawing().circles = {circle(100, 100, 100, 100), circle(400, 100, 100, 100)};
    d.click(200, 150);
    ASSERT_EQ(d.state().selected_circle, 0u);
    // The press is 35 units right of and below the centre (450, 150), about 49.5 away and so on
    // the outline of radius 50. Between the edge points a drag moves the circle; at the left edge
    // point, as in the test above, it resizes it. The selection passes to the circle under the
    // press.
    d.drag(485, 185, 495, 195);
    EXPECT_EQ(d.drawing().circles[1].x, 410);
    EXPECT_EQ(d.drawing().circles[0].x, 100);
    EXPECT_EQ(d.state().selected_circle, 1u);
    EXPECT_EQ(d.tool(), ActiveTool::CircleSelected);
}

TEST(ElementTools, PastesCascadeTwentyUnitsEachTime) {
    CanvasDriver d;
    d.drawing().arrows.push_back(arrow(100, 100, 200, 200));
    d.click(150, 150);
    ASSERT_EQ(d.tool(), ActiveTool::ArrowSelected);
    CanvasInput copy;
    copy.events = {InputEvent::copy()};
    // The text handed to the system clipboard is a single space; the arrow itself is not in it.
    EXPECT_EQ(d.frame(copy).clipboard_text, " ");
    CanvasInput paste;
    paste.events = {InputEvent::paste(" ")};
    d.frame(paste);
    d.ctrl(Key::V);  // the key-press form, when the system clipboard was empty
    ASSERT_EQ(d.drawing().arrows.size(), 3u);
    // The offset adds up: the second paste is placed 20 units from the first one, at 140, and not
    // again at 120. Each new copy becomes the selection, so index 2 is selected at the end.
    EXPECT_EQ(d.drawing().arrows[1].x1, 120);
    EXPECT_EQ(d.drawing().arrows[2].x1, 140);
    EXPECT_EQ(d.drawing().arrows[2].y2, 240);
    EXPECT_EQ(d.state().selected_arrow, 2u);
    EXPECT_EQ(d.tool(), ActiveTool::ArrowSelected);
}

TEST(ElementTools, PastedTextBoxIsAPlainBoxAndPastingWaitsForTheDragToEnd) {
    CanvasDriver d;
    // A box copied in the middle of editing, with a cursor, a selection and a measured height of
    // 20. None of these may carry over to the pasted box, which starts unedited and with a height
    // of 0.
    auto box = text_box(100, 100, 200, "abc");
    box.editing = true;
    box.cursor = 2;
    box.selection_anchor = 0;
    d.state().element_clipboard = box;

    d.canvas.active_tool = ActiveTool::MoveArrow;  // a drag in progress
    CanvasInput paste;
    paste.events = {InputEvent::paste("x")};
    d.frame(paste);
    EXPECT_TRUE(d.drawing().text_boxes.empty());

    // Remove mode is not a drag, so the paste goes through and replaces the mode with the new
    // selection. The single box afterwards shows that the earlier paste was dropped and not
    // queued.
    d.canvas.active_tool = ActiveTool::RemoveElement;
    d.frame(paste);
    ASSERT_EQ(d.drawing().text_boxes.size(), 1u);
    const auto& b = d.drawing().text_boxes[0];
    EXPECT_EQ(b.x, 120);
    EXPECT_EQ(b.y, 120);
    EXPECT_FALSE(b.editing);
    EXPECT_FALSE(b.selection_anchor);
    EXPECT_EQ(b.cursor, 0u);
    EXPECT_EQ(b.layout_height, 0.0f);
    EXPECT_EQ(d.tool(), ActiveTool::TextBoxSelected);
    EXPECT_EQ(d.state().selected_text_box, 0u);
}

TEST(ElementTools, RemoveModeTakesAtMostOneThing) {
    struct Case {
        const char* name;
        PointF at;
        std::function<void(const elements::DrawingState&)> check;
    };
    // The elements are spaced so that each click point meets the one its row is about. The arrow,
    // for example, runs along y = 150 and is clicked at y = 152, which is near enough, and the
    // overlay covers 640..740 between the teeth at 600 and 800.
    const auto scene = [] {
        elements::DrawingState s;
        s.vertical_marker_zero_degrees = marker(100);
        s.vertical_marker_720_degrees = marker(900);
        s.intermediate_vertical_marker_list = std::vector{marker(500, Orientation::Vertical, 360)};
        s.horizontal_marker_zero_oscilloscope = marker(700, Orientation::Horizontal);
        s.reluctor_wheel_first_tooth = ReluctorWheelMarker{200, false, 0};
        s.reluctor_wheel_last_tooth = ReluctorWheelMarker{800, false, 0};
        s.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{300, false, 0}, ReluctorWheelMarker{600, false, 0}};
        s.arrows.push_back(arrow(400, 150, 450, 150));
        s.pressure_waveform = overlay(640, 300, 100, 100);
        return s;
    };
    const Case cases[] = {
        {"the 0° marker takes the 720° one with it", {100, 400},
         [](const auto& s) {
             // The two degree markers go as a pair, but the row of teeth does not depend on them.
             EXPECT_FALSE(s.vertical_marker_zero_degrees);
             EXPECT_FALSE(s.vertical_marker_720_degrees);
             EXPECT_TRUE(s.reluctor_wheel_first_tooth);
         }},
        {"the 720° marker takes the 0° one with it", {900, 400},
         [](const auto& s) { EXPECT_FALSE(s.vertical_marker_zero_degrees); }},
        {"a tooth takes its row", {800, 400},
         [](const auto& s) {
             EXPECT_FALSE(s.reluctor_wheel_first_tooth);
             EXPECT_FALSE(s.reluctor_wheel_last_tooth);
             EXPECT_TRUE(s.intermediate_reluctor_wheel_markers.empty());
         }},
        {"an intermediate tooth goes alone", {600, 400},
         [](const auto& s) {
             // A failed ASSERT leaves just this lambda, which is enough to keep the index below
             // from reading an empty list; the checks after it in the loop still run.
             ASSERT_EQ(s.intermediate_reluctor_wheel_markers.size(), 1u);
             EXPECT_EQ(s.intermediate_reluctor_wheel_markers[0].x, 300);
             EXPECT_TRUE(s.reluctor_wheel_first_tooth);
         }},
        {"a horizontal marker", {50, 700}, [](const auto& s) { EXPECT_FALSE(s.horizontal_marker_zero_oscilloscope); }},
        {"the 360° marker stays and stops the tests", {500, 150},
         [](const auto& s) { EXPECT_EQ(s.intermediate_vertical_marker_list->size(), 1u); }},
        {"an arrow", {425, 152}, [](const auto& s) { EXPECT_TRUE(s.arrows.empty()); }},
        {"the overlay", {690, 350}, [](const auto& s) { EXPECT_FALSE(s.pressure_waveform); }},
        {"empty canvas removes nothing", {40, 40}, [](const auto& s) { EXPECT_EQ(s.arrows.size(), 1u); }},
    };
    for (const auto& c : cases) {
        CanvasDriver d;
        d.drawing() = scene();
        d.drawing().removal_hint = "hint";
        // With nothing selected, Delete switches to remove mode instead of deleting.
        d.key(Key::Delete);
        ASSERT_EQ(d.tool(), ActiveTool::RemoveElement) << c.name;
        d.click(c.at.x, c.at.y);
        c.check(d.drawing());
        // One click ends the mode whatever it met, even the 360° marker or empty canvas. The undo
        // entry is there in those rows too, although nothing was removed.
        EXPECT_EQ(d.tool(), ActiveTool::None) << c.name;
        EXPECT_TRUE(d.canvas.status_hint.empty()) << c.name;
        EXPECT_FALSE(d.drawing().removal_hint) << c.name;
        EXPECT_TRUE(d.canvas.can_undo()) << c.name;
    }
}

TEST(ElementTools, RemovalHintFollowsThePointerInRemoveMode) {
    CanvasDriver d;
    d.drawing().removal_hint = "remove";
    d.canvas.active_tool = ActiveTool::RemoveElement;
    d.move(321.7f, 45.2f);
    // The position is cut to whole units, not rounded: 321.7 gives 321.
    EXPECT_EQ(d.drawing().removal_hint_pos, (std::array<int32_t, 2>{321, 45}));
}

TEST(ElementTools, DeleteRemovesTheSelectionAndCtrlDeleteClearsTheDrawing) {
    CanvasDriver d;
    d.drawing().arrows = {arrow(100, 100, 200, 100), arrow(100, 300, 200, 300)};
    d.drawing().vertical_marker_zero_degrees = marker(600);
    d.drawing().degree_offset_360 = 7;
    d.click(150, 300);
    // With a selection, Delete takes the selected arrow at once, without remove mode. The arrow
    // left over is the one at y = 100.
    d.key(Key::Delete);
    ASSERT_EQ(d.drawing().arrows.size(), 1u);
    EXPECT_EQ(d.drawing().arrows[0].y1, 100);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_FALSE(d.state().selected_arrow);

    d.state().element_clipboard = arrow(1, 2, 3, 4);
    // Clearing resets the whole drawing, the degree offset included, but keeps the element
    // clipboard. One undo brings back the state just before it: one arrow, not the two from the
    // start, and the offset 7.
    d.ctrl(Key::Delete);
    EXPECT_EQ(d.drawing(), elements::DrawingState::empty());
    EXPECT_EQ(d.canvas.status_hint, i18n::messages::tr("tip-buttons"));
    EXPECT_FALSE(std::holds_alternative<std::monostate>(d.state().element_clipboard));
    d.ctrl(Key::Z);
    EXPECT_EQ(d.drawing().arrows.size(), 1u);
    EXPECT_EQ(d.drawing().degree_offset_360, 7);
}

// While a text field of the interface (the text toolbar's size field, a field of the colour
// picker) has the keyboard, the canvas's shortcuts stay away from the selection.
TEST(ElementTools, KeysOfATextFieldDoNotReachTheSelection) {
    const InputEvent keys[] = {InputEvent::press(Key::Delete), InputEvent::press(Key::Escape),
                               InputEvent::press(Key::Delete, {.ctrl = true}),
                               InputEvent::press(Key::Z, {.ctrl = true}), InputEvent::paste("1"),
                               InputEvent::press(Key::F1)};
    // Each key is tried with each tool on a fresh canvas, since a key has different effects in
    // different tools: F1 is answered in None, while Delete acts on a selection.
    for (const ActiveTool tool : {ActiveTool::TextBoxSelected, ActiveTool::CircleSelected, ActiveTool::None}) {
        for (const InputEvent& key : keys) {
            CanvasDriver d;
            d.drawing().text_boxes.push_back(text_box(100, 100, 200));
            d.drawing().circles.push_back(circle(400, 400, 100, 100));
            d.canvas.push_undo();
            // The paste needs something to insert, or the drawing would stay the same even if the
            // event got through.
            d.state().element_clipboard = arrow(1, 2, 3, 4);
            d.canvas.select_text_box(0);
            d.state().selected_circle = 0;
            d.canvas.active_tool = tool;
            const elements::DrawingState before = d.drawing();
            CanvasInput in;
            // The events still arrive in the frame; this flag alone tells the handler that they
            // belong to a widget.
            in.widget_has_keyboard_focus = true;
            in.events = {key};
            const CanvasFrameOutput out = d.frame(in);
            EXPECT_EQ(d.drawing(), before) << static_cast<int>(tool) << " " << static_cast<int>(key.key);
            EXPECT_EQ(d.tool(), tool) << static_cast<int>(tool) << " " << static_cast<int>(key.key);
            EXPECT_FALSE(out.about_requested);
        }
    }
}

TEST(ElementTools, EscapeLeavesEachToolAsItShould) {
    struct Case {
        ActiveTool tool;
        ActiveTool after;
        bool arrow_selected_after;
    };
    const Case cases[] = {
        {ActiveTool::PlaceArrow, ActiveTool::None, true},  // the placed arrow stays selected by index
        {ActiveTool::ArrowSelected, ActiveTool::None, false},
        {ActiveTool::RemoveElement, ActiveTool::None, true},
        {ActiveTool::MoveArrow, ActiveTool::MoveArrow, true},  // a drag ignores Escape
    };
    for (const auto& c : cases) {
        CanvasDriver d;
        d.drawing().arrows.push_back(arrow(100, 100, 200, 100));
        // The index is set in each row, also for tools that do not select arrows, to show which
        // exits clear it and which leave it alone.
        d.state().selected_arrow = 0;
        d.canvas.active_tool = c.tool;
        d.canvas.set_hint("edit-text");
        d.key(Key::Escape);
        EXPECT_EQ(d.tool(), c.after) << static_cast<int>(c.tool);
        EXPECT_EQ(d.state().selected_arrow.has_value(), c.arrow_selected_after) << static_cast<int>(c.tool);
        EXPECT_EQ(d.drawing().arrows.size(), 1u);
    }
}

TEST(ElementTools, EscapeAndF1InNoneGoToTheApplication) {
    CanvasDriver d;
    EXPECT_FALSE(d.key(Key::Escape).close_video);
    d.env.video_background_active = true;
    // The same key in the same tool now asks the application to close the video; without a video
    // background it asks for nothing.
    EXPECT_TRUE(d.key(Key::Escape).close_video);
    EXPECT_TRUE(d.key(Key::F1).about_requested);
    d.canvas.active_tool = ActiveTool::InsertCircle;
    EXPECT_FALSE(d.key(Key::F1).about_requested);
}

TEST(ElementTools, EscapeWhileEditingRemovesABoxLeftEmpty) {
    CanvasDriver d;
    d.drawing().text_boxes = {text_box(100, 100, 200, "keep"), text_box(100, 300, 200, "")};
    for (auto& b : d.drawing().text_boxes) b.editing = true;
    d.canvas.select_text_box(1);
    d.canvas.active_tool = ActiveTool::EditText;
    d.key(Key::Escape);
    EXPECT_EQ(d.drawing().text_boxes.size(), 1u);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    // The index has to go with the box: it was 1, and with one box left it would point past the
    // end of the list.
    EXPECT_FALSE(d.state().selected_text_box);

    d.canvas.select_text_box(0);
    d.canvas.active_tool = ActiveTool::EditText;
    d.drawing().text_boxes[0].cursor = 3;
    d.key(Key::Escape);
    EXPECT_EQ(d.tool(), ActiveTool::TextBoxSelected);
    EXPECT_FALSE(d.drawing().text_boxes[0].editing);
    // A box with text stays and stays selected, but its cursor returns to the start, from 3 to 0.
    EXPECT_EQ(d.drawing().text_boxes[0].cursor, 0u);
}

TEST(ElementTools, TextHistoryNeverReachesAnotherBox) {
    // Editing left without emptying the history (as the toolbar's reset does) and another box
    // edited next: a text undo must not write the first box's text into it.
    CanvasDriver d;
    d.drawing().text_boxes = {text_box(100, 100, 200, "first"), text_box(100, 300, 200, "second")};
    d.canvas.select_text_box(0);
    d.canvas.active_tool = ActiveTool::EditText;
    // The snapshot holds "first", taken before the text becomes "first!". If it outlived the
    // change of selection, the Ctrl+Z below would have an old text to write back.
    input_handler::push_text_snapshot(d.canvas.text_history, d.drawing().text_boxes, 0);
    d.drawing().text_boxes[0].text = "first!";
    d.canvas.active_tool = ActiveTool::TextBoxSelected;
    d.click(150, 310);  // selects the second box
    ASSERT_EQ(d.state().selected_text_box, 1u);
    EXPECT_TRUE(d.canvas.text_history.undo_stack().empty());
    d.canvas.active_tool = ActiveTool::EditText;
    d.ctrl(Key::Z);
    EXPECT_EQ(d.drawing().text_boxes[1].text, "second");
    // The undo must not reach back to the first box either: its edit stands.
    EXPECT_EQ(d.drawing().text_boxes[0].text, "first!");
}

TEST(ElementTools, PlacedTextBoxFollowsThePointerAndAClickStartsEditingWithAllSelected) {
    CanvasDriver d;
    // The é takes two bytes in UTF-8, so the text has 6 bytes but 5 characters. The cursor
    // expected below is 5, which means that cursor positions count characters.
    d.drawing().text_boxes.push_back(text_box(0, 0, 200, "h\xc3\xa9llo"));
    d.canvas.select_text_box(0);
    d.canvas.active_tool = ActiveTool::PlaceTextBox;
    d.move(300, 200);
    EXPECT_EQ(d.drawing().text_boxes[0].x, 300);
    // The box sits 20 units below the pointer while it is being placed: 200 + 20.
    EXPECT_EQ(d.drawing().text_boxes[0].y, 220);
    d.click(310, 200);
    EXPECT_EQ(d.tool(), ActiveTool::EditText);
    EXPECT_EQ(d.drawing().text_boxes[0].selection_anchor, 0u);
    EXPECT_EQ(d.drawing().text_boxes[0].cursor, 5u);
    EXPECT_EQ(d.canvas.status_hint, i18n::messages::tr("edit-text"));
}

TEST(ElementTools, LogoSnapsToTheCanvasEdgeAndTheStampAndAvoidsTheAppLogo) {
    CanvasDriver d;
    d.canvas.canvas_rect = {{0.0f, 0.0f}, {1000.0f, 800.0f}};
    // The test sets the painted rectangles itself. The logo is 100 by 50, so its bottom lines up
    // with that of the stamp, at 352, when its top is at 302.
    d.canvas.painted_rects.company_logo = RectF{{300, 300}, {400, 350}};
    d.canvas.painted_rects.user_name_stamp = RectF{{0, 0}, {100, 352}};  // bottom guide at 302
    d.canvas.painted_rects.app_logo = RectF{{0, 500}, {120, 560}};
    const auto out = d.drag(320, 320, 33, 319);  // grab offset (20, 20): (13, 299)
    EXPECT_TRUE(out.save_settings);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    auto s = settings::get();
    // 13 snaps to the guide 10 units inside the left edge of the canvas, and 299 to the stamp's
    // guide at 302.
    EXPECT_EQ(s.logo_position_x, 10);
    EXPECT_EQ(s.logo_position_y, 302);

    // The painted rectangle has not moved, so the logo is grabbed at the same point again. At (20,
    // 520) it would span 20..120 by 520..570 and overlap the application logo, 0..120 by 500..560;
    // it is pushed right to x = 120, where the two just touch.
    d.drag(320, 320, 40, 540);  // (20, 520) would cover the application logo
    s = settings::get();
    EXPECT_EQ(s.logo_position_x, 120);
    EXPECT_EQ(s.logo_position_y, 520);
}

TEST(ElementTools, PositionsSaturateAtTheCoordinateLimits) {
    CanvasDriver d;
    d.canvas.canvas_scale = 1e-30f;  // every pointer lies far beyond the i32 range
    d.canvas.canvas_origin = {0.0f, 600.0f};
    d.drawing().arrows.push_back(arrow(0, 0, 0, 0));
    d.state().selected_arrow = 0;
    d.canvas.active_tool = ActiveTool::PlaceArrow;
    // The pointer maps to 500 / 1e-30 across and (400 - 600) / 1e-30 down, so x runs into the
    // upper limit and y into the lower one. The arrow must keep its extent of 25 units there and
    // not wrap round or collapse.
    d.move(500, 400);
    const auto& a = d.drawing().arrows[0];
    EXPECT_EQ(a.x1, kMax - 25);
    EXPECT_EQ(a.x2, kMax);
    EXPECT_EQ(a.y1, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(a.y2, std::numeric_limits<int32_t>::min() + 25);

    d.canvas.canvas_scale = 1.0f;
    d.canvas.canvas_origin = {};
    d.drawing().arrows = {arrow(kMax - 5, 0, kMax, 10)};
    d.state().element_clipboard = d.drawing().arrows[0];
    d.canvas.active_tool = ActiveTool::None;
    d.ctrl(Key::V);
    // The paste offset would give kMax - 5 + 20, past the limit, so x1 stops at kMax. The other
    // axis is not affected: 10 + 20 = 30.
    EXPECT_EQ(d.drawing().arrows[1].x1, kMax);
    EXPECT_EQ(d.drawing().arrows[1].y2, 30);
}

TEST(ElementTools, OverlayMovesAndKeepsItsMinimumSize) {
    CanvasDriver d;
    d.drawing().pressure_waveform = overlay(200, 200, 300, 200);
    d.drag(350, 300, 360, 310);  // inside: move
    auto& o = *d.drawing().pressure_waveform;
    EXPECT_EQ(o.x, 210);
    EXPECT_EQ(o.y, 210);
    EXPECT_EQ(d.tool(), ActiveTool::OverlaySelected);
    // The top edge, from OverlaySelected: the bottom stays at 410.
    d.press(360, 210);
    d.move(360, 300);
    d.move(360, 359);
    // The top can go down to 410 - 51 = 359. A pointer at 500 is below the bottom edge, and the
    // overlay must neither turn over nor be pushed down by it.
    d.move(360, 500);
    d.release(360, 500);
    EXPECT_EQ(o.y, 359);
    EXPECT_EQ(o.h, 51);
    EXPECT_EQ(d.tool(), ActiveTool::OverlaySelected);
}

}  // namespace
}  // namespace interaction
