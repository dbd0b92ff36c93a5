/*
 * Moves the caret of a text box and keeps, sets or clears the selection anchor. Plain moves go
 * through begin_move, which settles the anchor and returns a caret limited to the text; the caller
 * then stores the new position. Positions are characters, so the line searches convert to bytes
 * and back.
 */
#include "elements/text_caret.hpp"

#include <algorithm>
#include <string_view>

#include "util/utf8.hpp"

namespace elements::text_box {

namespace {

size_t char_count(const TextBox& box) { return util::utf8::char_count(box.text); }

// The caret within the text, with the anchor kept or set (extend) or cleared.
size_t begin_move(TextBox& box, bool extend) {
    const size_t cursor = std::min(box.cursor, char_count(box));
    if (extend) {
        if (!box.selection_anchor) {
            box.selection_anchor = cursor;
        }
    } else {
        box.selection_anchor.reset();
    }
    return cursor;
}

}  // namespace

void caret_left(TextBox& box, bool extend) {
    if (!extend && box.selection_anchor && *box.selection_anchor != box.cursor) {
        // Cursor and anchor may both lie past the end, so the character count joins the minimum.
        box.cursor = std::min({*box.selection_anchor, box.cursor, char_count(box)});
        box.selection_anchor.reset();
        return;
    }
    const size_t cursor = begin_move(box, extend);
    box.cursor = cursor == 0 ? 0 : cursor - 1;
}

void caret_right(TextBox& box, bool extend) {
    const size_t count = char_count(box);
    if (!extend && box.selection_anchor && *box.selection_anchor != box.cursor) {
        box.cursor = std::min(std::max(*box.selection_anchor, box.cursor), count);
        box.selection_anchor.reset();
        return;
    }
    const size_t cursor = begin_move(box, extend);
    box.cursor = std::min(cursor + 1, count);
}

void caret_home(TextBox& box, bool extend) {
    const size_t cursor = begin_move(box, extend);
    const std::string_view text = box.text;
    const size_t p = util::utf8::char_to_byte(text, cursor);
    // At byte 0 the subtraction would wrap and rfind would search the whole text. In "ab\ncd" with
    // the caret at 4, the break is found at byte 2 and the caret goes to 3.
    const size_t nl = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
    box.cursor = nl == std::string_view::npos ? 0 : util::utf8::char_count(text.substr(0, nl + 1));
}

void caret_end(TextBox& box, bool extend) {
    const size_t cursor = begin_move(box, extend);
    const std::string_view text = box.text;
    // The search includes the caret's own byte, so a caret already at a line break stays there.
    const size_t nl = text.find('\n', util::utf8::char_to_byte(text, cursor));
    box.cursor = nl == std::string_view::npos ? char_count(box) : util::utf8::char_count(text.substr(0, nl));
}

void select_all(TextBox& box) {
    box.selection_anchor = 0;
    box.cursor = char_count(box);
}

}  // namespace elements::text_box
