// Soft line breaks of the multi-line fields: where rows break, and how an edit of the shown
// text becomes an edit of the text itself.
#include "ui/widgets/soft_wrap.hpp"

#include <gtest/gtest.h>

namespace {

using ui::SoftWrapped;

// Rows of at most `n` bytes, broken like the toolkit's rule: after the last whole word that fits
// (without its trailing blanks), or inside a word longer than a row.
ui::RowFit columns(size_t n) {
    return [n](std::string_view line) -> size_t {
        if (line.size() <= n) return line.size();
        size_t cut = line.rfind(' ', n);
        if (cut == std::string_view::npos || cut == 0) return n;
        while (cut > 0 && line[cut - 1] == ' ') --cut;
        return cut;
    };
}

TEST(SoftWrap, BreaksLongLinesAfterTheirBlanks) {
    struct Case {
        std::string text;
        size_t width;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"short", 10, "short"},
        {"hello big world", 10, "hello big \nworld"},
        {"hello  big", 6, "hello  \nbig"},
        {"abcdefghijklm", 5, "abcde\nfghij\nklm"},
        {"ab cd\nhello big world", 10, "ab cd\nhello big \nworld"},
        {"", 10, ""},
        {"trailing     ", 8, "trailing     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SoftWrapped w = ui::soft_wrap(c.text, columns(c.width));
        EXPECT_EQ(w.shown, c.shown);
        EXPECT_EQ(w.text, c.text);
        std::string without;
        for (size_t i = 0, j = 0; i < w.shown.size(); ++i) {
            if (j < w.breaks.size() && i == w.breaks[j] + j) {
                ++j;
                continue;
            }
            without += w.shown[i];
        }
        EXPECT_EQ(without, c.text) << "only line breaks are inserted";
    }
    EXPECT_TRUE(ui::soft_wrap("no fit", [](std::string_view) { return size_t{0}; }).breaks.empty());
}

// The shown text "hello big \nworld" (a break before offset 10 of the text), edited by one key
// or one paste; the cursor is where the field put it.
TEST(SoftWrap, AnEditOfTheShownTextIsAnEditOfTheText) {
    const SoftWrapped before = ui::soft_wrap("hello big world", columns(10));
    ASSERT_EQ(before.shown, "hello big \nworld");
    struct Case {
        const char* name;
        std::string after;
        size_t cursor;
        bool backward;
        std::string text;
        size_t text_cursor;
    };
    const std::vector<Case> cases = {
        {"typed at the end", "hello big \nworldX", 17, false, "hello big worldX", 16},
        {"typed at the start", "Xhello big \nworld", 1, false, "Xhello big world", 1},
        {"typed after the break", "hello big \nXworld", 12, false, "hello big Xworld", 11},
        {"Enter beside the break is kept", "hello big \n\nworld", 11, false, "hello big \nworld", 11},
        {"Backspace on the break takes the blank before", "hello big world", 10, true, "hello bigworld", 9},
        {"Delete on the break takes the letter after", "hello big world", 10, false, "hello big orld", 10},
        {"a paste over the break", "hello Zld", 7, false, "hello Zld", 7},
        {"everything removed", "", 0, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t cursor = c.cursor;
        EXPECT_EQ(ui::text_after_edit(before, c.after, cursor, c.backward), c.text);
        EXPECT_EQ(cursor, c.text_cursor);
    }
    EXPECT_EQ(ui::shown_offset(before, 9), 9u);
    EXPECT_EQ(ui::shown_offset(before, 10), 11u) << "at a break: the start of the next row";
    EXPECT_EQ(ui::shown_offset(before, 15), 16u);
}

}  // namespace
