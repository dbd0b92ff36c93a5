// The editing commands of a text box together with the text history they record into.
#include <gtest/gtest.h>

#include "elements/text_box_edit.hpp"
#include "interaction/text_edit_commands.hpp"
#include "interaction/text_history.hpp"
#include "support/text_span_print.hpp"

namespace interaction {
namespace {

using elements::StyleFlag;
using elements::TextBox;
using elements::TextSpan;
using text_edit::CommandEffect;

// Runs the text commands on plain data, without a canvas, and checks three results: the changed
// box, the returned effect and the snapshots in the history. A command gets a target made of the
// boxes, the index of the edited one, the history and the typing style. Editing commands first
// store the box's state on the undo stack and then change it; undo and redo move between stored
// states. The history belongs to one box index at a time, so tests that switch the edited index
// also check what happens to older entries.
TextSpan plain(uint32_t end) { return TextSpan{.end = end}; }
TextSpan bold(uint32_t end) { return TextSpan{.end = end, .bold = true}; }

// The cursor and the anchor count characters, while span ends count bytes: in "h\xC3\xA9llo" the
// text ends at byte 6 but at character 5. A span begins where the one before it ends. The two
// units differ as soon as a test uses non-ASCII text.
TextBox box(std::string text, std::vector<TextSpan> spans = {}, size_t cursor = 0,
            std::optional<size_t> anchor = std::nullopt) {
    TextBox b;
    b.text = std::move(text);
    b.spans = std::move(spans);
    b.cursor = cursor;
    b.selection_anchor = anchor;
    b.x = 40;  // fields a snapshot does not carry
    b.line_width = 200;
    return b;
}

// Two boxes with box 0 being edited, its history and the typing style.
struct Editing {
    std::vector<TextBox> boxes{box(""), box("other")};
    std::optional<size_t> edited = 0;
    TextHistory history;
    elements::StylePatch typing_style;

    // Built anew for each command, so a test can change the edited index between two calls.
    // Changes made through the target show up in this struct.
    text_edit::TextEditTarget target() { return {boxes, edited, history, typing_style}; }
    TextBox& edited_box() { return boxes[0]; }
};

// A snapshot holds the state before its edit, so typing "a" and "b" stores "" and "a", and the
// first undo goes back to "a" with the caret at 1.
TEST(TextEdit, TypingIsUndoneOneEventAtATime) {
    Editing e;
    EXPECT_TRUE(text_edit::type_text(e.target(), "a").restart_caret);
    text_edit::type_text(e.target(), "b");
    EXPECT_EQ(e.edited_box().text, "ab");
    EXPECT_EQ(e.history.undo_stack().size(), 2u);

    EXPECT_TRUE(text_edit::undo(e.target()).restart_caret);
    EXPECT_EQ(e.edited_box().text, "a");
    EXPECT_EQ(e.edited_box().cursor, 1u);
    text_edit::undo(e.target());
    EXPECT_EQ(e.edited_box().text, "");
    EXPECT_EQ(e.edited_box().cursor, 0u);
    // restart_caret also tells whether undo or redo had an entry to use; other tests rely on this
    // to stop a loop.
    EXPECT_FALSE(text_edit::undo(e.target()).restart_caret);  // nothing left

    text_edit::redo(e.target());
    text_edit::redo(e.target());
    EXPECT_EQ(e.edited_box().text, "ab");
    EXPECT_EQ(e.edited_box().cursor, 2u);
    EXPECT_EQ(e.edited_box().x, 40);  // untouched by restoring
    EXPECT_FALSE(text_edit::redo(e.target()).restart_caret);

    // A new edit ends redo.
    text_edit::undo(e.target());
    // From "a" this gives "ac" and drops the stored "ab". If that entry stayed, the redo below
    // would replace the new text with it.
    text_edit::type_text(e.target(), "c");
    EXPECT_TRUE(e.history.redo_stack().empty());
    text_edit::redo(e.target());
    EXPECT_EQ(e.edited_box().text, "ac");
}

TEST(TextEdit, HistoryHoldsTheHundredNewestSnapshots) {
    Editing e;
    // The 101 edits store the states with 0 to 100 characters, one more than the history can hold,
    // so the empty text is pushed out.
    for (int i = 0; i < 101; ++i) text_edit::type_text(e.target(), "x");
    EXPECT_EQ(e.history.undo_stack().size(), TextHistory::kCapacity);
    while (text_edit::undo(e.target()).restart_caret) {
    }
    // The state before the first character is gone: the oldest entry holds one character.
    EXPECT_EQ(e.edited_box().text, "x");
    // The 100 undone states have all moved over, so the redo stack is as long as the undo stack
    // was.
    EXPECT_EQ(e.history.redo_stack().size(), 100u);
}

// When the edited index is past the end, or there is none, undo still uses up its newest entry and
// reports a caret restart, but writes to no box and gives redo nothing.
TEST(TextEdit, UndoWithoutTheEditedBoxDiscardsOneEntry) {
    Editing e;
    text_edit::type_text(e.target(), "a");
    text_edit::type_text(e.target(), "b");
    const std::vector<TextBox> boxes = e.boxes;
    e.edited = 7;  // the list shrank, e.g. through an undo of the drawing
    EXPECT_TRUE(text_edit::undo(e.target()).restart_caret);
    EXPECT_EQ(e.history.undo_stack().size(), 1u);
    EXPECT_TRUE(e.history.redo_stack().empty());
    EXPECT_EQ(e.boxes, boxes);
    e.edited.reset();
    text_edit::undo(e.target());
    EXPECT_TRUE(e.history.undo_stack().empty());
    EXPECT_EQ(e.boxes, boxes);
}

TEST(TextEdit, HistoryOfOneBoxIsNeverAppliedToAnother) {
    // Box 0 was edited, editing was left through the toolbar (which keeps the history), and box
    // 1 is edited next.
    Editing e;
    text_edit::type_text(e.target(), "a");
    e.edited = 1;
    // Box 1 exists but does not own the history, so the entries are dropped and nothing is
    // restored. Applying them would have put box 0's empty text into box 1. Unlike the missing box
    // above, this reports no restart.
    EXPECT_FALSE(text_edit::undo(e.target()).restart_caret);
    EXPECT_EQ(e.boxes[1].text, "other");
    EXPECT_TRUE(e.history.undo_stack().empty());

    // The same when box 1's first edit comes before any undo: only its own entries remain.
    Editing f;
    text_edit::type_text(f.target(), "a");
    f.edited = 1;
    f.boxes[1].cursor = 5;
    // The edit takes the history over for box 1 before recording, so box 0's entry is gone and the
    // single one left holds "other".
    text_edit::type_text(f.target(), "!");
    ASSERT_EQ(f.history.undo_stack().size(), 1u);
    EXPECT_EQ(f.history.owner(), std::optional<size_t>(1));
    text_edit::undo(f.target());
    EXPECT_EQ(f.boxes[1].text, "other");
    EXPECT_EQ(f.boxes[0].text, "a");

    // Binding the history to the newly selected box empties it at once; the same box keeps it.
    Editing g;
    text_edit::type_text(g.target(), "a");
    g.history.bind(0);
    EXPECT_EQ(g.history.undo_stack().size(), 1u);
    g.history.bind(1);
    EXPECT_TRUE(g.history.undo_stack().empty());
    // Binding to no box is allowed and leaves the history without an owner.
    g.history.bind(std::nullopt);
    EXPECT_EQ(g.history.owner(), std::nullopt);
}

// Whether a snapshot is stored depends on the command, not on its outcome: the editing commands
// store one even when the text stays the same, while selecting, copying and caret moves store
// none.
TEST(TextEdit, WhichCommandsRecordASnapshot) {
    using Command = CommandEffect (*)(text_edit::TextEditTarget);
    struct Case {
        const char* what;
        // A plain function pointer is enough: commands with extra arguments are wrapped in lambdas
        // that capture nothing, which convert to this type.
        Command command;
        bool snapshot;
        TextBox after;
    };
    // "abc", caret at 3 with no selection.
    const Case cases[] = {
        {"backspace", text_edit::backspace, true, box("ab", {}, 2)},
        {"delete at the end changes nothing", text_edit::delete_forward, true, box("abc", {}, 3)},
        {"bold without a selection changes nothing",
         [](text_edit::TextEditTarget t) { return text_edit::toggle_flag(t, StyleFlag::Bold); }, true,
         box("abc", {}, 3)},
        {"cut without a selection changes nothing", text_edit::cut, true, box("abc", {}, 3)},
        {"enter", text_edit::enter, true, box("abc\n", {}, 4)},
        {"select all", text_edit::select_all, false, box("abc", {}, 3, 0)},
        {"copy", text_edit::copy, false, box("abc", {}, 3)},
        {"left", [](text_edit::TextEditTarget t) { return text_edit::caret_left(t, false); }, false,
         box("abc", {}, 2)},
        {"home", [](text_edit::TextEditTarget t) { return text_edit::caret_home(t, true); }, false,
         box("abc", {}, 0, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e;
        e.boxes[0] = box("abc", {}, 3);
        const TextBox before = e.boxes[0];
        c.command(e.target());
        EXPECT_EQ(e.boxes[0], c.after);
        ASSERT_EQ(e.history.undo_stack().size(), c.snapshot ? 1u : 0u);
        if (c.snapshot) {
            // The entry has to match the box as it was before the command, since that is the state
            // undo brings back.
            EXPECT_EQ(e.history.undo_stack()[0], TextEditSnapshot::of(before));
        }
    }
    // Backspace at 0 also records one.
    Editing e;
    e.boxes[0] = box("abc", {}, 0);
    text_edit::backspace(e.target());
    EXPECT_EQ(e.boxes[0], box("abc", {}, 0));
    EXPECT_EQ(e.history.undo_stack().size(), 1u);
}

// New text takes its base style from the spans around it or from the selection it replaces, and
// the typing style is then laid over that.
TEST(TextEdit, TypingStyle) {
    struct Case {
        const char* what;
        TextBox before;
        bool typing_bold;
        std::string typed;
        TextBox after;
    };
    // In the last case "bc" gives way to a two-byte character. The bold span covers bytes 1 to 3
    // and the final "d" ends at 4, while the caret stands at character 2.
    const Case cases[] = {
        {"no typing style, no selection: no span is made", box("ab", {}, 1), false, "x", box("axb", {}, 2)},
        {"bold typing style splits the default span", box("ab", {}, 1), true, "x",
         box("axb", {plain(1), bold(2), plain(3)}, 2)},
        {"typing at the end extends the last span", box("ab", {plain(1), bold(2)}, 2), false, "xy",
         box("abxy", {plain(1), bold(4)}, 4)},
        {"select all, then typing: the style of the first character's span",
         box("abcd", {TextSpan{.end = 2, .bold = true, .italic = true}, plain(4)}, 4, 0), false, "z",
         box("z", {TextSpan{.end = 1, .bold = true, .italic = true}}, 1)},
        {"a selection is replaced and its base style overridden by the typing style",
         box("abcd", {plain(4)}, 1, 3), true, "\xC3\xA9", box("a\xC3\xA9" "d", {plain(1), bold(3), plain(4)}, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e;
        e.boxes[0] = c.before;
        // Just the bold field is set, so the other style fields stay as inherited.
        if (c.typing_bold) e.typing_style.bold = true;
        text_edit::type_text(e.target(), c.typed);
        EXPECT_EQ(e.boxes[0], c.after);
    }
}

TEST(TextEdit, PasteCutAndCopy) {
    Editing e;
    e.boxes[0] = box("ab", {plain(2)}, 1);
    e.typing_style.bold = true;  // a paste takes no patch
    EXPECT_TRUE(text_edit::paste(e.target(), "x\ny").restart_caret);
    // Three characters go in at 1, so the caret ends at 4, and the one plain span grows from 2 to
    // 5 although bold is the typing style.
    EXPECT_EQ(e.boxes[0], box("ax\nyb", {plain(5)}, 4));

    // The selection runs backwards, with the caret at 1 and the anchor at 3. It covers two
    // characters but three bytes, so the cut shortens the span from 6 to 3 and leaves the caret at
    // the lower end.
    e.boxes[0] = box("h\xC3\xA9llo", {plain(6)}, 1, 3);
    const CommandEffect copied = text_edit::copy(e.target());
    EXPECT_EQ(copied, (CommandEffect{.clipboard = "\xC3\xA9l"}));  // no caret restart
    const CommandEffect cut = text_edit::cut(e.target());
    EXPECT_EQ(cut, (CommandEffect{.restart_caret = true, .clipboard = "\xC3\xA9l"}));
    EXPECT_EQ(e.boxes[0], box("hlo", {plain(3)}, 1));
}

// A typing style holds for the place where it was chosen, so moving the caret drops it, even for a
// vertical move that is merely requested.
TEST(TextEdit, CaretCommandsResetTheTypingStyle) {
    Editing e;
    e.boxes[0] = box("ab\ncd", {}, 4);
    e.typing_style.bold = true;
    EXPECT_TRUE(text_edit::caret_right(e.target(), false).restart_caret);
    EXPECT_TRUE(e.typing_style.empty());

    e.typing_style.italic = true;
    // The target carries no row layout, so the command cannot find the new position itself. It
    // returns the direction and the extend flag as a request and leaves the caret at 5.
    const CommandEffect up = text_edit::caret_vertical(e.target(), text_edit::VerticalDirection::Up, true);
    EXPECT_EQ(up, (CommandEffect{.restart_caret = true,
                                 .vertical_move = text_edit::VerticalMoveRequest{text_edit::VerticalDirection::Up,
                                                                                 true}}));
    EXPECT_TRUE(e.typing_style.empty());
    EXPECT_EQ(e.boxes[0].cursor, 5u);  // the row move itself is the handler's

    // Ctrl+B over a selection toggles bold and is undone in one step.
    e.boxes[0].selection_anchor = 0;
    // With the anchor at 0 and the caret at 5 the whole text is selected, so a box without spans
    // gets a single bold one. Undo has to bring back the empty span list, not a plain span.
    text_edit::toggle_flag(e.target(), StyleFlag::Bold);
    EXPECT_EQ(e.boxes[0].spans, std::vector{bold(5)});
    text_edit::undo(e.target());
    EXPECT_TRUE(e.boxes[0].spans.empty());
}

// Without a valid edited box these commands stop before they touch anything, and return a default
// effect that asks for no caret restart.
TEST(TextEdit, NoEditedBoxNoCommand) {
    Editing e;
    e.edited.reset();
    e.typing_style.bold = true;
    const std::vector<TextBox> boxes = e.boxes;
    EXPECT_EQ(text_edit::type_text(e.target(), "a"), CommandEffect{});
    EXPECT_EQ(text_edit::caret_left(e.target(), false), CommandEffect{});
    EXPECT_EQ(text_edit::caret_vertical(e.target(), text_edit::VerticalDirection::Down, false), CommandEffect{});
    // With two boxes this is the first index past the end, the boundary of the range check.
    e.edited = 2;
    EXPECT_EQ(text_edit::backspace(e.target()), CommandEffect{});
    EXPECT_EQ(e.boxes, boxes);
    EXPECT_TRUE(e.history.undo_stack().empty());
    // The caret commands above would normally have cleared the typing style; that it is still bold
    // shows that they returned before that step.
    EXPECT_TRUE(e.typing_style.bold);
}

}  // namespace
}  // namespace interaction
