/*
 * Exercises the editing of a text box: inserting and removing text, the selection, styling by
 * spans, and the caret moves. Two units meet here: the cursor and the anchor count characters,
 * while span ends count UTF-8 bytes. A span stores only its end and starts where the one before it
 * ends, so an edit has to shift the ends of later spans too. The tables run an operation on a copy
 * of the row's box and compare the result, which keeps the rows independent of each other.
 */
#include "elements/text_box_edit.hpp"

#include <gtest/gtest.h>

#include "elements/text_caret.hpp"
#include "support/text_span_print.hpp"

namespace elements {
namespace {

constexpr util::Rgba8 kRed{255, 0, 0, 255};

// These helpers give only the end, in bytes. The list {bold(2), italic(4)} therefore means bold on
// bytes 0 and 1 and italic on bytes 2 and 3.
TextSpan plain(uint32_t end) { return TextSpan{.end = end}; }
TextSpan bold(uint32_t end) { return TextSpan{.end = end, .bold = true}; }
TextSpan italic(uint32_t end) { return TextSpan{.end = end, .italic = true}; }
TextSpan red(uint32_t end) { return TextSpan{.end = end, .color = kRed}; }

// Builds a box from the fields that editing touches and leaves the rest at their defaults, so
// whole boxes can be compared. The cursor and anchor are character indices, unlike the span ends,
// and without an anchor there is no selection.
TextBox box(std::string text, std::vector<TextSpan> spans = {}, size_t cursor = 0,
            std::optional<size_t> anchor = std::nullopt) {
    TextBox b;
    b.text = std::move(text);
    b.spans = std::move(spans);
    b.cursor = cursor;
    b.selection_anchor = anchor;
    return b;
}

// "héllo": é takes two bytes, 6 bytes in all.
const std::string kHello = "h\xC3\xA9llo";

// The first span whose end is at or after the insertion offset takes the new text, and that end
// and the later ones grow by the inserted bytes. With ends 2 and 4, one byte put in at offset 2
// gives 3 and 5: the span ending there grows, not the one starting there.
TEST(TextBoxEdit, InsertAtTheCursorGrowsTheSpanHoldingIt) {
    struct Case {
        const char* what;
        TextBox before;
        std::string s;
        std::string text;
        size_t cursor;
        std::vector<TextSpan> spans;
    };
    // The euro sign takes three bytes and é two, so inserting both moves the cursor by 2, from 1
    // to 3, but the span end by 5, from 2 to 7. U+FFFD takes three bytes, hence 2 to 5. The
    // literals are split before "b" because b is a hex digit and would otherwise be read as part
    // of the escape.
    const Case cases[] = {
        {"after a two-byte character: byte offset 3", box(kHello, {plain(6)}, 2), "x", "h\xC3\xA9xllo", 3,
         {plain(7)}},
        {"at the very end: the last span grows", box("abcd", {bold(2), italic(4)}, 4), "xy", "abcdxy", 6,
         {bold(2), italic(6)}},
        {"at 0: the first span grows", box("abcd", {bold(2), italic(4)}, 0), "x", "xabcd", 1,
         {bold(3), italic(5)}},
        {"at a span end: the span ending there takes the text", box("abcd", {bold(2), italic(4)}, 2), "x",
         "abxcd", 3, {bold(3), italic(5)}},
        {"no spans: none are made", box("ab", {}, 1), "x", "axb", 2, {}},
        {"a multi-byte insertion counts its characters", box("ab", {plain(2)}, 1), "\xE2\x82\xAC\xC3\xA9",
         "a\xE2\x82\xAC\xC3\xA9" "b", 3, {plain(7)}},
        {"bytes that are not UTF-8 go in as U+FFFD", box("ab", {plain(2)}, 1), "\xFF", "a\xEF\xBF\xBD" "b", 2,
         {plain(5)}},
        {"a caret left past the end inserts at the end", box("ab", {plain(2)}, 9), "x", "abx", 3, {plain(3)}},
        {"a span end from a file near the limit saturates", box("ab", {plain(4294967295u)}, 1), "x", "axb", 2,
         {plain(4294967295u)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        // No row sets an anchor, so comparing it afterwards shows that inserting text does not
        // start a selection.
        const auto anchor = b.selection_anchor;
        text_box::insert_text(b, c.s);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(b.cursor, c.cursor);
        EXPECT_EQ(b.spans, c.spans);
        EXPECT_EQ(b.selection_anchor, anchor);
    }
}

// Ends beyond the removed range drop by its length, ends inside it move to its start, and spans
// left without any bytes disappear. Removing bytes 1 to 5 from ends 2, 4 and 6 gives 1, 1 and 2,
// so the middle span goes.
TEST(TextBoxEdit, RemovingBytesClosesTheSpans) {
    struct Case {
        const char* what;
        TextBox before;
        // Byte offsets, with b exclusive: é in "héllo" is the range 1 to 3.
        size_t a, b;
        std::string text;
        std::vector<TextSpan> spans;
    };
    // In the row with decreasing ends, removing bytes 1 to 4 turns 5, 3 and 6 into 2, 1 and 3. The
    // bold span would then end before the one ahead of it, so it is dropped and the remaining ends
    // increase again.
    const Case cases[] = {
        {"the middle span lies wholly inside: dropped", box("abcdef", {bold(2), plain(4), italic(6)}), 1, 5, "af",
         {bold(1), italic(2)}},
        {"everything: no text, no spans", box("abcdef", {bold(2), plain(4), italic(6)}), 0, 6, "", {}},
        {"the first span wholly inside: dropped", box("abcdef", {bold(2), plain(4), italic(6)}), 0, 2, "cdef",
         {plain(2), italic(4)}},
        {"inside one span", box("abcdef", {bold(2), plain(4), italic(6)}), 4, 5, "abcdf",
         {bold(2), plain(4), italic(5)}},
        {"a two-byte character", box(kHello, {plain(3), bold(6)}), 1, 3, "hllo", {plain(1), bold(4)}},
        {"empty range: nothing", box("abc", {plain(3)}), 2, 2, "abc", {plain(3)}},
        {"reversed range: nothing", box("abc", {plain(3)}), 2, 1, "abc", {plain(3)}},
        {"end past the text is cut to it", box("abc", {plain(3)}), 1, 99, "a", {plain(1)}},
        // Spans from a file that break the model: no fault, no wrapped ends.
        {"ends past the text", box("abc", {plain(2), bold(99)}), 1, 3, "a", {plain(1), bold(97)}},
        {"decreasing ends", box("abcdef", {plain(5), bold(3), italic(6)}), 1, 4, "aef", {plain(2), italic(3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        text_box::remove_bytes(b, c.a, c.b);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(b.spans, c.spans);
    }
}

TEST(TextBoxEdit, SelectionRangesAndDeletion) {
    // é at character 1 (bytes 1-2): characters 1 to 3 are bytes 1 to 4.
    TextBox b = box(kHello, {plain(6)}, 1, 3);
    EXPECT_EQ(text_box::selection_byte_range(b), (ByteRange{1, 4}));
    EXPECT_EQ(text_box::selected_text(b), std::optional<std::string>("\xC3\xA9l"));
    // Swapping the caret and the anchor must give the same range, since the range always runs from
    // the smaller to the larger index.
    b.cursor = 3;
    b.selection_anchor = 1;
    EXPECT_EQ(text_box::selection_byte_range(b), (ByteRange{1, 4}));
    // An anchor at the caret still yields a range, an empty one at byte 4, whereas a missing
    // anchor yields none. For selected_text both count as nothing selected, so code that needs a
    // real selection cannot go by the presence of a range alone.
    b.selection_anchor = 3;
    EXPECT_EQ(text_box::selection_byte_range(b), (ByteRange{4, 4}));
    EXPECT_EQ(text_box::selected_text(b), std::nullopt);
    b.selection_anchor.reset();
    EXPECT_EQ(text_box::selection_byte_range(b), std::nullopt);
    // Character 2 comes after h with one byte and é with two, hence byte 3. An index past the end
    // gives the length of the text in bytes.
    EXPECT_EQ(text_box::char_to_byte(kHello, 2), 3u);
    EXPECT_EQ(text_box::char_to_byte(kHello, 99), 6u);

    // No anchor: nothing. Anchor at the caret: only the anchor goes.
    TextBox none = box("abc", {plain(3)}, 2);
    text_box::delete_selection(none);
    EXPECT_EQ(none, box("abc", {plain(3)}, 2));
    TextBox same = box("abc", {plain(3)}, 2, 2);
    text_box::delete_selection(same);
    EXPECT_EQ(same, box("abc", {plain(3)}, 2));
    // Anchor after the caret: the caret stays at the smaller end.
    TextBox sel = box("abcdef", {bold(2), plain(4), italic(6)}, 1, 5);
    text_box::delete_selection(sel);
    EXPECT_EQ(sel, box("af", {bold(1), italic(2)}, 1));
    // The same selection made the other way round. Here the caret stands at the larger end and has
    // to move from 5 to 1, or it would be left past the end of the two remaining characters.
    TextBox back = box("abcdef", {bold(2), plain(4), italic(6)}, 5, 1);
    text_box::delete_selection(back);
    EXPECT_EQ(back, box("af", {bold(1), italic(2)}, 1));
}

TEST(TextBoxEdit, BackspaceAndDelete) {
    struct Case {
        const char* what;
        TextBox before;
        TextBox after_backspace;
        TextBox after_delete;
    };
    // One starting box has two expected results. In "héllo" with the caret at 2, backspace takes
    // é, so the end falls by two bytes to 4 and the caret goes to 1; delete takes the first l, so
    // the end falls to 5 and the caret stays. With the anchor at the caret the two differ:
    // backspace clears the anchor and delete keeps it.
    const Case cases[] = {
        {"middle of a multi-byte text", box(kHello, {plain(6)}, 2), box("hllo", {plain(4)}, 1),
         box("h\xC3\xA9lo", {plain(5)}, 2)},
        {"at the start: backspace does nothing", box("ab", {plain(2)}, 0), box("ab", {plain(2)}, 0),
         box("b", {plain(1)}, 0)},
        {"at the end: delete does nothing", box("ab", {plain(2)}, 2), box("a", {plain(1)}, 1),
         box("ab", {plain(2)}, 2)},
        {"a selection is deleted by both", box("abcd", {plain(4)}, 3, 1), box("ad", {plain(2)}, 1),
         box("ad", {plain(2)}, 1)},
        {"an anchor at the caret is no selection; backspace clears it", box("abc", {}, 2, 2), box("ac", {}, 1),
         box("ab", {}, 2, 2)},
        {"the last character of a text leaves no spans", box("a", {bold(1)}, 1), box("", {}, 0),
         box("a", {bold(1)}, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        text_box::backspace(b);
        EXPECT_EQ(b, c.after_backspace);
        // A fresh copy is needed because backspace has already changed the first one.
        TextBox d = c.before;
        text_box::delete_forward(d);
        EXPECT_EQ(d, c.after_delete);
    }
}

TEST(TextBoxEdit, StyleAtCursorAndOverTheSelection) {
    const TextBox b = box("abcdef", {bold(2), plain(4), italic(6)});
    struct Case {
        size_t cursor;
        std::optional<TextSpan> style;
    };
    // The character before the caret decides; the first character for carets 0 and 1.
    const Case cases[] = {{0, bold(2)}, {1, bold(2)}, {2, bold(2)}, {3, plain(4)}, {5, italic(6)}, {6, italic(6)}};
    // Caret 2 lies on the border between the bold and the plain span. The character before it has
    // index 1 and is bold, so bold is returned; the plain span takes over from caret 3.
    for (const auto& c : cases) {
        TextBox at = b;
        at.cursor = c.cursor;
        EXPECT_EQ(text_box::style_at_cursor(at), c.style) << c.cursor;
    }
    EXPECT_EQ(text_box::style_at_cursor(box("ab")), plain(2));  // the default span
    EXPECT_EQ(text_box::style_at_cursor(box("")), std::nullopt);
    EXPECT_EQ(text_box::style_at_cursor(box("abcd", {bold(2)}, 4)), std::nullopt);  // no span reaches

    // A box with text but no spans behaves as if one default span covered all of it, here up to
    // byte 2. An empty text gets no such span, which is why the style at its cursor is absent too.
    EXPECT_EQ(text_box::effective_spans(box("ab")), std::vector{plain(2)});
    EXPECT_TRUE(text_box::effective_spans(box("")).empty());

    struct All {
        const char* what;
        TextBox box;
        bool all;
    };
    // Only spans that overlap the selection are asked. If none does, as with bold ending at 2 and
    // a selection from 3 to 5, nothing contradicts the flag and the answer is true. A box with no
    // spans at all answers false, because its default span is plain. Without a selection, or with
    // an empty one, the answer is also false.
    const All all[] = {
        {"inside one bold span", box("abcdef", {bold(2), plain(4), italic(6)}, 0, 2), true},
        {"touching the next span's start only", box("abcdef", {bold(2), plain(6)}, 0, 2), true},
        {"reaching into a plain span", box("abcdef", {bold(2), plain(6)}, 0, 3), false},
        {"no selection", box("abcdef", {bold(6)}, 2), false},
        {"anchor at the caret", box("abcdef", {bold(6)}, 2, 2), false},
        {"no spans", box("abcdef", {}, 0, 3), false},
        {"no span overlaps", box("abcdef", {bold(2)}, 3, 5), true},
    };
    for (const auto& c : all) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_box::selection_all_have(c.box, StyleFlag::Bold), c.all);
    }
}

TEST(TextBoxEdit, SplitAndMerge) {
    TextBox b = box("abcdef", {bold(2), italic(6)});
    // Splitting copies the style to both halves, so the text looks the same: the italic span from
    // 2 to 6 becomes one ending at 4 and one ending at 6.
    text_box::split_span_at(b, 4);
    EXPECT_EQ(b.spans, (std::vector{bold(2), italic(4), italic(6)}));
    // A split at 0, at an existing end or past the last end would create an empty span or one
    // beyond the text, so the list must stay as it is.
    for (size_t p : {size_t{0}, size_t{2}, size_t{6}, size_t{9}}) {
        TextBox same = b;
        text_box::split_span_at(same, p);
        EXPECT_EQ(same.spans, b.spans) << p;
    }
    // Merging undoes the split: neighbours that differ only in their end become one span with the
    // later end.
    text_box::merge_spans(b);
    EXPECT_EQ(b.spans, (std::vector{bold(2), italic(6)}));

    // Three pairs become three spans. The plain runs on either side of the bold one stay apart,
    // because only direct neighbours are joined.
    TextBox chain = box("abcdef", {plain(1), plain(2), bold(3), bold(4), plain(5), plain(6)});
    text_box::merge_spans(chain);
    EXPECT_EQ(chain.spans, (std::vector{plain(2), bold(4), plain(6)}));
    // Optional fields count: a set value differs from an absent one even when it is the default.
    TextBox sized = box("ab", {plain(1), TextSpan{.end = 2, .font_size = 16}});
    text_box::merge_spans(sized);
    EXPECT_EQ(sized.spans.size(), 2u);
}

TEST(TextBoxEdit, StylePatchesSplitAndMergeSpans) {
    // A patch changes only the fields that are set in it. In the second patch bold is set to
    // false, which clears the flag; leaving bold unset would keep whatever each span has.
    StylePatch colour;
    colour.color = kRed;
    StylePatch unbold;
    unbold.bold = false;
    struct Case {
        const char* what;
        TextBox before;
        // These act as byte offsets. In "héllo" the range 1 to 3 covers é alone, and the red span
        // ends at byte 3.
        size_t start, end;
        StylePatch patch;
        std::vector<TextSpan> spans;
    };
    // The range is styled by splitting at both of its ends, patching the spans between them and
    // merging equal neighbours. For ends 3 and 6 and the range 2 to 4, the splits give 2, 3, 4 and
    // 6. The spans ending at 3 and 4 turn red, and since one is bold and the other is not, they
    // stay separate. With an empty range a box without spans stays without them: the default span
    // is not stored.
    const Case cases[] = {
        {"no spans: the default span is split around the range", box("abcdef"), 2, 4, colour,
         {plain(2), red(4), plain(6)}},
        {"the range covers whole spans", box("abcdef", {bold(2), plain(4), italic(6)}), 2, 4, colour,
         {bold(2), red(4), italic(6)}},
        {"a range across a span end splits both spans",
         box("abcdef", {bold(3), plain(6)}), 2, 4, colour,
         {bold(2), TextSpan{.end = 3, .bold = true, .color = kRed}, red(4), plain(6)}},
        {"neighbours made equal are merged", box("abcdef", {bold(2), plain(4), bold(6)}), 0, 6, unbold,
         {plain(6)}},
        {"an empty patch changes nothing", box("abcdef", {bold(2), plain(6)}), 0, 6, {}, {bold(2), plain(6)}},
        {"an empty range changes nothing", box("abcdef"), 3, 3, colour, {}},
        {"no text, no spans: nothing to style", box(""), 0, 1, colour, {}},
        {"multi-byte: the ends come from character indices", box(kHello), 1, 3, colour,
         {plain(1), red(3), plain(6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        text_box::apply_style_patch(b, c.start, c.end, c.patch);
        EXPECT_EQ(b.spans, c.spans);
        // Styling works on the spans alone and must leave the text as it was.
        EXPECT_EQ(b.text, c.before.text);
    }

    TextBox sized = box("abcd");
    // The type of the value decides which field is set, hence the explicit uint16_t for the font
    // size. The three ranges 0 to 2, 2 to 4 and 1 to 3 overlap, so each of the four characters
    // ends up with its own mix: size, size and red, serif and red, serif.
    text_box::set_range_style(sized, 0, 2, uint16_t{30});
    text_box::set_range_style(sized, 2, 4, FontFamily::Serif);
    text_box::set_range_style(sized, 1, 3, kRed);
    EXPECT_EQ(sized.spans, (std::vector{TextSpan{.end = 1, .font_size = 30},
                                        TextSpan{.end = 2, .color = kRed, .font_size = 30},
                                        TextSpan{.end = 3, .font_family = FontFamily::Serif, .color = kRed},
                                        TextSpan{.end = 4, .font_family = FontFamily::Serif}}));
}

TEST(TextBoxEdit, ToggleFlag) {
    struct Case {
        const char* what;
        TextBox before;
        size_t start, end;
        std::vector<TextSpan> spans;
    };
    // The flag is cleared only if the whole range already has it; otherwise it is set on all of
    // the range. For 1 to 5 only bytes 2 and 3 are bold, so the result is one bold span from 1 to
    // 5. Clearing 2 to 4 leaves three plain neighbours, which merge into one.
    const Case cases[] = {
        {"all bold: cleared, and the spans around merge back", box("abcdef", {plain(2), bold(4), plain(6)}), 2, 4,
         {plain(6)}},
        {"partly bold: set on all of it", box("abcdef", {plain(2), bold(4), plain(6)}), 1, 5,
         {plain(1), bold(5), plain(6)}},
        {"no spans: set over the range", box("abcdef"), 0, 3, {bold(3), plain(6)}},
        {"empty range: nothing", box("abcdef"), 3, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        text_box::toggle_flag(b, c.start, c.end, StyleFlag::Bold);
        EXPECT_EQ(b.spans, c.spans);
    }

    // Twice over the same range gives the span list back when no two neighbours were equal.
    const TextBox original = box("abcdefgh", {bold(2), italic(4), plain(6), red(8)});
    // Underlining 3 to 7 cuts the italic span at 3 and the red one at 7, making six spans out of
    // four. The second toggle clears the flag, the cut halves become equal again and merging
    // restores the four.
    for (auto flag : {StyleFlag::Underline, StyleFlag::Strikethrough, StyleFlag::Italic}) {
        TextBox b = original;
        text_box::toggle_flag(b, 3, 7, flag);
        // Without this check, a toggle that did nothing at all would pass the comparison after the
        // second call.
        EXPECT_NE(b.spans, original.spans);
        text_box::toggle_flag(b, 3, 7, flag);
        if (flag == StyleFlag::Italic) {
            // Italic over 3-7 was partly set, so the first toggle set it and the second cleared
            // all of it, including the italic that was there before.
            EXPECT_EQ(b.spans, (std::vector{bold(2), italic(3), plain(6), red(8)}));
        } else {
            EXPECT_EQ(b.spans, original.spans);
        }
    }
}

TEST(TextBoxEdit, TypedTextPatch) {
    StylePatch typing;
    typing.bold = true;
    // No selection: only the typing style.
    EXPECT_EQ(text_box::typed_text_patch(box("ab", {italic(2)}, 1), typing), typing);
    EXPECT_TRUE(text_box::typed_text_patch(box("ab", {italic(2)}, 1), {}).empty());
    // A selection takes the style of the first span ending after its start...
    StylePatch base = text_box::typed_text_patch(box("abcd", {italic(2), red(4)}, 4, 2), {});
    // The selection runs from 2 to 4. The italic span ends at 2, which is not after the start, so
    // the red span supplies the style.
    StylePatch expected;
    expected.color = kRed;
    // The four flags are expected as false, not as unset. New text joins the span it is inserted
    // into, and only an explicit false can switch off a flag that this span has. Size and family
    // stay unset because the red span has none.
    expected.bold = expected.italic = expected.underline = expected.strikethrough = false;
    EXPECT_EQ(base, expected);
    // ...and the typing style overrides it field by field.
    expected.bold = true;
    EXPECT_EQ(text_box::typed_text_patch(box("abcd", {italic(2), red(4)}, 4, 2), typing), expected);
    // A selection in a box without spans gives nothing but the typing style.
    EXPECT_TRUE(text_box::typed_text_patch(box("abcd", {}, 4, 0), {}).empty());
}

TEST(TextCaret, Moves) {
    struct Case {
        const char* what;
        TextBox before;
        // The moves share one signature, so a row can name the function to call. The bool is true
        // when Shift is held and the selection is to be extended.
        void (*move)(TextBox&, bool);
        bool extend;
        size_t cursor;
        std::optional<size_t> anchor;
    };
    // With extend, the anchor is put at the old caret unless there is one already. Without it the
    // anchor is cleared, and left or right on a real selection jumps to its edge instead of
    // stepping: caret 3 with anchor 1 goes left to 1, not to 2. A caret of 9 in "abc" is first
    // taken as 3, then moves to 2. Home and end search for line breaks in characters, so the end
    // of the second line in the é rows is 4, although the text has seven bytes.
    const Case cases[] = {
        {"left", box("abc", {}, 2), text_box::caret_left, false, 1, {}},
        {"left stops at 0", box("abc", {}, 0), text_box::caret_left, false, 0, {}},
        {"right stops at the end", box("abc", {}, 3), text_box::caret_right, false, 3, {}},
        {"shift+left sets the anchor", box("abc", {}, 2), text_box::caret_left, true, 1, 2},
        {"shift+left keeps an anchor", box("abc", {}, 2, 3), text_box::caret_left, true, 1, 3},
        {"left collapses a selection to its left end", box("abcd", {}, 3, 1), text_box::caret_left, false, 1, {}},
        {"right collapses a selection to its right end", box("abcd", {}, 1, 3), text_box::caret_right, false, 3,
         {}},
        {"left with the anchor at the caret moves and clears it", box("abc", {}, 2, 2), text_box::caret_left, false,
         1, {}},
        {"a caret past the end counts as the end", box("abc", {}, 9), text_box::caret_left, false, 2, {}},
        {"home: after the line break before the caret", box("ab\ncd\nef", {}, 5), text_box::caret_home, false, 3,
         {}},
        {"home on the first line", box("ab\ncd", {}, 2), text_box::caret_home, false, 0, {}},
        {"home right after a break stays", box("ab\ncd", {}, 3), text_box::caret_home, false, 3, {}},
        {"home with shift", box("ab\ncd", {}, 5), text_box::caret_home, true, 3, 5},
        {"end: at the next line break", box("ab\ncd\nef", {}, 3), text_box::caret_end, false, 5, {}},
        {"end on a break stays", box("ab\ncd", {}, 2), text_box::caret_end, false, 2, {}},
        {"end on the last line", box("ab\ncd", {}, 3), text_box::caret_end, false, 5, {}},
        {"home and end count characters", box("\xC3\xA9\n\xC3\xA9\xC3\xA9", {}, 3), text_box::caret_end, false, 4,
         {}},
        {"home after multi-byte characters", box("\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9", {}, 5),
         text_box::caret_home, false, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = c.before;
        c.move(b, c.extend);
        EXPECT_EQ(b.cursor, c.cursor);
        EXPECT_EQ(b.selection_anchor, c.anchor);
    }
}

TEST(TextCaret, Sequences) {
    // Shift+Left three times, then Right: the caret at the selection's right end, no anchor.
    TextBox b = box("abcdef", {}, 5);
    // The caret goes from 5 to 2, while the anchor is set by the first step and stays at 5 for the
    // other two.
    for (int i = 0; i < 3; ++i) text_box::caret_left(b, true);
    EXPECT_EQ(b.cursor, 2u);
    EXPECT_EQ(b.selection_anchor, std::optional<size_t>(5));
    // A plain step right from 2 would give 3. Collapsing the selection puts the caret at 5
    // instead.
    text_box::caret_right(b, false);
    EXPECT_EQ(b.cursor, 5u);
    EXPECT_EQ(b.selection_anchor, std::nullopt);

    // Shift+Left then Shift+Right: anchor at the caret, no selection.
    text_box::caret_left(b, true);
    text_box::caret_right(b, true);
    EXPECT_EQ(b.selection_anchor, std::optional<size_t>(5));
    // The anchor is still set, so has_selection must compare it with the caret and not just test
    // whether it exists.
    EXPECT_FALSE(text_box::has_selection(b));

    // The anchor left at 5 by the steps above must be replaced by 0, not kept as it is when a move
    // extends a selection.
    text_box::select_all(b);
    EXPECT_EQ(b.selection_anchor, std::optional<size_t>(0));
    EXPECT_EQ(b.cursor, 6u);
}

}  // namespace
}  // namespace elements
