#include "interaction/text_editing_input.hpp"

#include <gtest/gtest.h>

#include "canvas/fake_metrics.hpp"
#include "canvas_driver.hpp"
#include "i18n/messages.hpp"

namespace interaction {
namespace {

using testing::CanvasDriver;
using testing::text_box;

// 16-point text with the fake metrics: letters 8 wide, spaces 4, rows 20 tall.
const canvas::testing::FakeMetrics kMetrics;

class TextEditingInput : public ::testing::Test {
protected:
    void SetUp() override { d.canvas.text_metrics = &kMetrics; }

    // A box at (100, 100), entered by a double click.
    void edit(std::string text, int32_t width = 400) {
        d.drawing().text_boxes.push_back(text_box(100, 100, width, std::move(text)));
        d.double_click(110, 105);
        ASSERT_EQ(d.tool(), ActiveTool::EditText);
    }
    elements::TextBox& box(size_t i = 0) { return d.drawing().text_boxes[i]; }

    void click_with(float x, float y, Modifiers mods) {
        CanvasInput press;
        press.pointer = PointF{x, y};
        press.primary_pressed = true;
        press.modifiers = mods;
        d.frame(press);
        CanvasInput release = press;
        release.primary_pressed = false;
        release.primary_released = true;
        d.frame(release);
        d.time += 1.0;
    }

    CanvasDriver d;
};

TEST_F(TextEditingInput, DoubleClickEntersEditingWithTheCaretAtTheEnd) {
    d.drawing().text_boxes.push_back(text_box(100, 100, 400, "héllo"));
    d.double_click(110, 105);
    EXPECT_EQ(d.tool(), ActiveTool::EditText);
    EXPECT_EQ(d.state().selected_text_box, 0u);
    EXPECT_TRUE(box().editing);
    EXPECT_EQ(box().cursor, 5u);
    EXPECT_FALSE(box().selection_anchor);
    EXPECT_EQ(d.canvas.status_hint, i18n::messages::tr("edit-text"));

    // A double click on empty canvas does nothing.
    CanvasDriver other;
    other.double_click(500, 500);
    EXPECT_EQ(other.tool(), ActiveTool::None);
}

// "a bcd_efg h": the seven middle characters form one word; a space is a word of its own.
TEST_F(TextEditingInput, DoubleClickInTheEditedBoxSelectsAWord) {
    edit("a bcd_efg h");
    struct Case {
        float x;
        size_t anchor, cursor;
    };
    const Case cases[] = {
        {130, 2, 9},  // on "d"
        {146, 2, 9},  // on "e", right of the underscore
        {113, 2, 9},  // on "b"
        {169, 9, 10}, // on the space before "h"
        {300, 10, 11}, // past the end: the last character's run
        {103, 0, 1},  // on "a"
    };
    for (const auto& c : cases) {
        d.double_click(c.x, 105);
        EXPECT_EQ(box().selection_anchor, c.anchor) << c.x;
        EXPECT_EQ(box().cursor, c.cursor) << c.x;
        EXPECT_EQ(d.tool(), ActiveTool::EditText);
    }
}

TEST_F(TextEditingInput, DoubleClickOnAnEmptyEditedBoxSelectsNothing) {
    edit("");
    d.double_click(110, 105);
    EXPECT_EQ(box().selection_anchor, 0u);
    EXPECT_EQ(box().cursor, 0u);
}

TEST_F(TextEditingInput, ClickPlacesTheCaretAndShiftExtends) {
    edit("abcdefgh");  // caret 8, no anchor
    click_with(100 + 26, 105, {.shift = true});  // between "c" and "d": index 3
    EXPECT_EQ(box().selection_anchor, 8u);
    EXPECT_EQ(box().cursor, 3u);
    click_with(100 + 9, 105, {.shift = true});
    EXPECT_EQ(box().selection_anchor, 8u);
    EXPECT_EQ(box().cursor, 1u);
    d.click(100 + 41, 105);
    EXPECT_FALSE(box().selection_anchor);
    EXPECT_EQ(box().cursor, 5u);
    EXPECT_EQ(d.tool(), ActiveTool::EditText);
}

TEST_F(TextEditingInput, ClickOutsideAnEmptyEditedBoxRemovesIt) {
    edit("");
    const uint32_t generation = d.state().selection_generation;
    d.click(700, 600);
    EXPECT_TRUE(d.drawing().text_boxes.empty());
    EXPECT_FALSE(d.state().selected_text_box);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_GT(d.state().selection_generation, generation);
}

TEST_F(TextEditingInput, ClickOnAnotherElementLeavesEditingAndSelectsIt) {
    edit("abc");
    d.drawing().arrows.push_back(testing::arrow(300, 300, 500, 300));
    d.click(400, 300);
    EXPECT_FALSE(box().editing);
    EXPECT_EQ(box().cursor, 0u);
    EXPECT_EQ(d.tool(), ActiveTool::ArrowSelected);
    EXPECT_EQ(d.state().selected_arrow, 0u);
}

TEST_F(TextEditingInput, DragInsideTheEditedBoxSelectsARange) {
    edit("abcdefgh");
    d.drag(100 + 9, 105, 100 + 41, 105);
    EXPECT_EQ(box().selection_anchor, 1u);
    EXPECT_EQ(box().cursor, 5u);
    EXPECT_EQ(d.tool(), ActiveTool::EditText);

    // A drag that starts in another box selects no text there.
    d.drawing().text_boxes.push_back(text_box(100, 300, 400, "other"));
    box().selection_anchor.reset();
    d.drag(110, 305, 150, 305);
    EXPECT_NE(d.tool(), ActiveTool::SelectText);
    EXPECT_FALSE(box(1).selection_anchor);
}

TEST_F(TextEditingInput, KeysReachTheBoxUnlessAWidgetHasFocus) {
    edit("ab");
    CanvasInput typed;
    typed.events = {InputEvent::typed("c")};
    d.frame(typed);
    EXPECT_EQ(box().text, "abc");

    // A text field of the interface keeps its keys: typing, editing, the caret, select-all,
    // the clipboard, undo and Escape.
    CanvasInput focused;
    focused.widget_has_keyboard_focus = true;
    focused.events = {InputEvent::typed("d"),
                      InputEvent::press(Key::Backspace),
                      InputEvent::press(Key::Home),
                      InputEvent::press(Key::A, {.ctrl = true}),
                      InputEvent::paste("pasted"),
                      InputEvent::press(Key::Z, {.ctrl = true}),
                      InputEvent::press(Key::Escape)};
    d.frame(focused);
    EXPECT_EQ(box().text, "abc");
    EXPECT_EQ(box().cursor, 3u);
    EXPECT_FALSE(box().selection_anchor);
    EXPECT_EQ(d.tool(), ActiveTool::EditText);

    // Ctrl+B reaches the box even with the focus elsewhere: select all first.
    d.ctrl(Key::A);
    CanvasInput bold;
    bold.widget_has_keyboard_focus = true;
    bold.modifiers = {.ctrl = true};
    bold.events = {InputEvent::press(Key::B, {.ctrl = true})};
    d.frame(bold);
    ASSERT_FALSE(box().spans.empty());
    EXPECT_TRUE(box().spans[0].bold);

    // Backspace, Enter and the caret keys without focus.
    d.key(Key::End);
    d.key(Key::Backspace);
    d.key(Key::Enter);
    EXPECT_EQ(box().text, "ab\n");
    d.key(Key::Home);
    EXPECT_EQ(box().cursor, 3u);
}

TEST_F(TextEditingInput, ClipboardEventsAndCutChord) {
    edit("hello");
    d.ctrl(Key::A);
    CanvasInput copy;
    copy.events = {InputEvent::copy()};
    EXPECT_EQ(d.frame(copy).clipboard_text, "hello");
    EXPECT_EQ(d.ctrl(Key::X).clipboard_text, "hello");
    EXPECT_EQ(box().text, "");
    CanvasInput paste;
    paste.events = {InputEvent::paste("hey")};
    d.frame(paste);
    EXPECT_EQ(box().text, "hey");
}

// "aaaa bbbb cc" wrapped at 40: rows "aaaa " (0-4), "bbbb " (5-9), "cc" (10-11).
TEST_F(TextEditingInput, UpAndDownMoveByLaidOutRows) {
    edit("aaaa bbbb cc", 40);
    box().cursor = 2;
    d.key(Key::ArrowDown);
    EXPECT_EQ(box().cursor, 7u);
    d.key(Key::ArrowDown, {.shift = true});
    EXPECT_EQ(box().cursor, 12u);  // past the last glyph of the shorter row
    EXPECT_EQ(box().selection_anchor, 7u);
    d.key(Key::ArrowDown);
    EXPECT_EQ(box().cursor, 12u);  // on the last row nothing moves
    EXPECT_FALSE(box().selection_anchor);
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 7u);  // the row's right end (16) in the row above
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 2u);

    // On the first row Up clears the anchor but does not move the caret.
    box().selection_anchor = 0;
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 2u);
    EXPECT_FALSE(box().selection_anchor);
}

// "aaa bbb" wrapped after "aaa ": the caret at 4 is painted at the end of the first row, and Up
// and Down start from there.
TEST_F(TextEditingInput, UpAndDownStartFromTheRowWhereTheCaretIsPainted) {
    edit("aaa bbb", 30);
    box().cursor = 4;
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 4u);  // already on the first row
    d.key(Key::ArrowDown);
    EXPECT_EQ(box().cursor, 7u);  // right of the row's end (28): after "bbb"
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 3u);  // from x 24: before the space, whose middle is at 26
}

// Keys typed faster than the frame rate arrive as many events in one frame: each one counts, in
// order, and each typed character is its own undo step.
TEST_F(TextEditingInput, EveryEventOfAFrameCountsInOrder) {
    edit("");
    CanvasInput burst;
    for (const char ch : std::string("hello world")) burst.events.push_back(InputEvent::typed(std::string(1, ch)));
    burst.events.push_back(InputEvent::press(Key::Home));
    for (int i = 0; i < 5; ++i) burst.events.push_back(InputEvent::press(Key::ArrowRight));
    d.frame(burst);
    EXPECT_EQ(box().text, "hello world");
    EXPECT_EQ(box().cursor, 5u);

    CanvasInput ab;
    ab.events = {InputEvent::press(Key::End), InputEvent::typed("a"), InputEvent::typed("b"),
                 InputEvent::press(Key::Z, {.ctrl = true})};
    d.frame(ab);
    EXPECT_EQ(box().text, "hello worlda");
    EXPECT_EQ(box().cursor, 12u);

    // Escape leaves editing; a Delete after it in the same frame acts on the selected box.
    CanvasInput leave;
    leave.events = {InputEvent::press(Key::Escape), InputEvent::press(Key::Delete)};
    d.frame(leave);
    EXPECT_TRUE(d.drawing().text_boxes.empty());
    EXPECT_EQ(d.tool(), ActiveTool::None);
}

// Without the canvas fonts the pointer cannot be turned into a caret: nothing moves.
TEST_F(TextEditingInput, WithoutFontsThePointerLeavesTheCaret) {
    edit("abcdef");
    d.canvas.text_metrics = nullptr;
    d.click(120, 105);
    EXPECT_EQ(box().cursor, 6u);
    d.key(Key::ArrowUp);
    EXPECT_EQ(box().cursor, 6u);
}

}  // namespace
}  // namespace interaction
