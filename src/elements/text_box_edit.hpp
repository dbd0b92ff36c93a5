#pragma once
// The editing model of a text box: inserting and removing text while the styled spans follow,
// styling a byte range, splitting and merging spans, and reading the style at the caret or over
// the selection.
//
// Two units, never mixed: the cursor and the selection anchor count characters (0 to the
// character count), span ends count bytes of the UTF-8 text. Every byte position used here comes
// from a character index, so it lies on a character boundary. A selection exists when the anchor
// is present and differs from the cursor. A box with text but no spans counts, wherever styling
// needs a span list, as one default span over the whole text.
//
// Boxes come from files whose spans may break the model (ends past the text, not increasing);
// the arithmetic here saturates, so such spans give odd styling but never a fault.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "elements/font_family.hpp"
#include "elements/style_patch.hpp"
#include "elements/text_box.hpp"
#include "util/rgba8.hpp"

namespace elements {

// A half-open byte range [start, end) of a box's text.
struct ByteRange {
    size_t start = 0;
    size_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

// One style field with its value, for set_range_style: a font size, a colour or a family.
using RangeStyle = std::variant<uint16_t, util::Rgba8, FontFamily>;

namespace text_box {

// Byte offset of character `index`; the byte length when the index is at or past the end.
[[nodiscard]] size_t char_to_byte(std::string_view text, size_t index);

// Whether the anchor is present and differs from the cursor.
[[nodiscard]] bool has_selection(const TextBox& box);
// None without an anchor; else the byte offsets of the smaller and the larger of anchor and
// cursor (empty when they are equal).
[[nodiscard]] std::optional<ByteRange> selection_byte_range(const TextBox& box);
// The selected characters, when a selection exists.
[[nodiscard]] std::optional<std::string> selected_text(const TextBox& box);

// Removes the bytes [start, end) and closes the gap in the span ends; spans left empty are
// dropped. Cursor and anchor are the caller's business. Nothing when start >= end.
void remove_bytes(TextBox& box, size_t start, size_t end);
// Without an anchor: nothing. Anchor equal to cursor: the anchor is cleared. Otherwise the
// selected characters are removed, the cursor goes to the start of the selection and the anchor
// is cleared.
void delete_selection(TextBox& box);
// Inserts `s` at the cursor: every span ending at or after the cursor's byte offset grows by the
// inserted length, so the span holding the cursor (or ending right at it) takes the new text;
// the cursor advances by the characters inserted, the anchor is untouched. Bytes that are not
// UTF-8 are inserted as U+FFFD.
void insert_text(TextBox& box, std::string_view s);

// Backspace: a selection is deleted; otherwise the character before the cursor (when there is
// one) is removed, the cursor steps back and the anchor is cleared.
void backspace(TextBox& box);
// Delete: a selection is deleted; otherwise the character after the cursor, when there is one.
void delete_forward(TextBox& box);

// The spans; when there are none and the text is not empty, the default span over the text.
[[nodiscard]] std::vector<TextSpan> effective_spans(const TextBox& box);
// The span in effect just before the cursor (at the first character for cursor 0 or 1): the
// first effective span ending after the byte offset of character cursor - 1. None for no text.
[[nodiscard]] std::optional<TextSpan> style_at_cursor(const TextBox& box);
// Whether every span overlapping the selection's byte range has the flag (true when none
// overlaps). False without a selection or without spans.
[[nodiscard]] bool selection_all_have(const TextBox& box, StyleFlag flag);

// Cuts the span that holds byte p strictly inside it into two of the same style.
void split_span_at(TextBox& box, size_t p);
// Joins each run of neighbouring spans that have the same style into one span.
void merge_spans(TextBox& box);

// Sets every field of the patch on the bytes [start, end), splitting the spans at both ends
// and merging equal neighbours afterwards. Nothing when start >= end or the patch is empty.
void apply_style_patch(TextBox& box, size_t start, size_t end, const StylePatch& patch);
// apply_style_patch with one field.
void set_range_style(TextBox& box, size_t start, size_t end, RangeStyle value);
// Sets the flag on [start, end), or clears it when every span overlapping the range already has
// it. Nothing when start >= end.
void toggle_flag(TextBox& box, size_t start, size_t end, StyleFlag flag);

// The style of text typed next: with a non-empty selection, the size, colour, family and the
// four flags of the first span ending after the selection's start; then every field that
// `typing_style` sets overrides it.
[[nodiscard]] StylePatch typed_text_patch(const TextBox& box, const StylePatch& typing_style);

}  // namespace text_box
}  // namespace elements
