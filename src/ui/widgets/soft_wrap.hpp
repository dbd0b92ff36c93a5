#pragma once
// Soft line breaks for multi-line text fields. The GUI toolkit's multi-line field does not
// wrap: a long line runs off to the right. The field is therefore shown a copy of the text
// with a line break inserted wherever a line would pass the field's width, and every edit of
// that copy is turned back into the text itself, without the inserted breaks. Only the text
// itself is ever stored; the breaks follow the field's width.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The number of leading bytes of `line` (no line break in it) that fit in one row; 0 or the
// whole line length when no break is wanted. The toolkit's word-wrap rule is one.
using RowFit = std::function<size_t(std::string_view line)>;

struct SoftWrapped {
    std::string text;            // the text itself
    std::string shown;           // the text with a "\n" inserted before each break
    std::vector<size_t> breaks;  // byte offsets into `text` before which a break is inserted, ascending

    friend bool operator==(const SoftWrapped&, const SoftWrapped&) = default;
};

// Breaks each line of `text` into rows. A break goes after the blanks that end a row, so they
// stay at the row's end, and every row holds at least one character.
[[nodiscard]] SoftWrapped soft_wrap(std::string text, const RowFit& fit);

// The offset in `w.shown` of the offset `at` in `w.text`; at a break, the start of the next row.
[[nodiscard]] size_t shown_offset(const SoftWrapped& w, size_t at);

// The text after the field turned `before.shown` into `after` (one edit, at `cursor` in `after`).
// Inserted breaks outside the edited part are dropped; line breaks typed in it are kept. An
// edit that only removed an inserted break removes the character before it (`backward`, as
// Backspace does) or after it (as Delete does) instead. `cursor` is moved to the same place in
// the returned text.
[[nodiscard]] std::string text_after_edit(const SoftWrapped& before, std::string_view after, size_t& cursor,
                                          bool backward);

}  // namespace ui
