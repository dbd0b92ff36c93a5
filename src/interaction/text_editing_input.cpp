/*
 * Turns pointer positions and input events into caret, selection and text changes of the box that
 * selected_text_box names. The pointer functions look that box up, lay it out and write the
 * character index found into cursor and selection_anchor. Keys and text events go through
 * route_event, which hands the shared state to a text_edit command and then carries out the effect
 * it returns. A vertical move comes back this way as a request, since it needs the layout.
 * start_selection_drag has to run before drag_selection, because it sets the anchor that the drag
 * leaves alone.
 */
#include "interaction/text_editing_input.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "canvas/rich_text_layout.hpp"
#include "elements/text_box_edit.hpp"
#include "interaction/hit_test.hpp"
#include "interaction/indexed_element.hpp"
#include "interaction/input_handler.hpp"
#include "interaction/text_edit_commands.hpp"
#include "util/utf8.hpp"

namespace interaction::text_editing {

namespace {

// Callers test for null before use. The pointer leads into the text_boxes vector, so it must not
// be kept across a change in the number of boxes.
elements::TextBox* edited_box(CanvasState& c) {
    return element_at(c.drawing_state.text_boxes, c.canvas_input.selected_text_box);
}

// The box's layout with the canvas fonts; none before the fonts exist.
std::optional<canvas::TextLayout> layout_of(const CanvasState& c, const elements::TextBox& box) {
    if (!c.text_metrics) return std::nullopt;
    return canvas::layout_text_box(box, *c.text_metrics);
}

// The character index under drawing point `d`, by the layout's point-to-caret rule, with the
// point taken relative to the box's top-left corner.
std::optional<size_t> caret_from_point(const CanvasState& c, const elements::TextBox& box, PointF d) {
    const auto layout = layout_of(c, box);
    if (!layout) return std::nullopt;
    // A box at x 100 and a point at x 130 give 30 in layout space.
    return canvas::char_at_point(*layout, {d.x - static_cast<float>(box.x), d.y - static_cast<float>(box.y)});
}

// Letters and digits of any script, and the underscore.
bool is_word_char(char32_t ch) {
    if (ch == U'_') return true;
    const auto c = static_cast<UChar32>(ch);
    // The N mask takes in letter-like and other numbers besides decimal digits, so a superscript
    // two belongs to a word as well.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0 || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// Decodes the UTF-8 text so that an index counts characters, as cursor and selection_anchor do,
// not bytes: "aé" is three bytes but two entries.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t pos = 0; pos < text.size();) {
        const canvas::CharStep step = canvas::next_char(text, pos);
        out.push_back(step.code_point);
        pos = step.next;
    }
    return out;
}

// The run of word characters around character `i` (past the end: the last character's), or
// that one character when it is not a word character.
void select_word(elements::TextBox& box, size_t i) {
    const std::vector<char32_t> chars = characters(box.text);
    const size_t n = chars.size();
    // Without this case n - 1 would wrap round to the largest size_t and chars[k] would read
    // outside the vector.
    if (n == 0) {
        box.selection_anchor = 0;
        box.cursor = 0;
        return;
    }
    // In "ab cd" an index of 5 is cut to 4; the run then grows back to 3 and ends at 5, which
    // selects "cd".
    const size_t k = std::min(i, n - 1);
    size_t start = k;
    size_t end = k + 1;
    if (is_word_char(chars[k])) {
        while (start > 0 && is_word_char(chars[start - 1])) --start;
        while (end < n && is_word_char(chars[end])) ++end;
    }
    box.selection_anchor = start;
    box.cursor = end;
}

// Shift keeps the anchor, or sets it to the caret before the move; without Shift it goes.
void move_caret(elements::TextBox& box, size_t to, bool shift) {
    if (shift) {
        // Has to happen before cursor is overwritten. Later Shift moves find the anchor set and
        // keep it: from caret 3 to 4 and then 5, the selection is 3 to 5.
        if (!box.selection_anchor) box.selection_anchor = box.cursor;
    } else {
        box.selection_anchor.reset();
    }
    box.cursor = to;
}

// The boxes, history and typing style are references into `c`, while the edited index is a copy,
// so a target is built anew for each command. The order of the values must match the members of
// TextEditTarget.
text_edit::TextEditTarget target(CanvasState& c) {
    return {c.drawing_state.text_boxes, c.canvas_input.selected_text_box, c.text_history, c.typing_style};
}

// The first glyph of `row` whose centre lies right of x, as a column; the glyph count when none.
size_t column_at(const canvas::TextLayout& l, const canvas::LaidRow& row, float x) {
    // `i` runs over the glyphs of the whole layout, hence the subtraction of glyph_begin. With two
    // glyphs 10 wide at x 0 and 10, the centres are 5 and 15: x 7 gives column 1, x 20 gives 2.
    for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) {
        const canvas::LaidGlyph& g = l.glyphs[i];
        if (g.x + g.advance * 0.5f > x) return i - row.glyph_begin;
    }
    return row.glyph_count();
}

}  // namespace

void double_click(CanvasState& c, PointF d) {
    auto& boxes = c.drawing_state.text_boxes;
    const auto hit = text_box_inside_at(boxes, d);
    switch (c.active_tool) {
        case ActiveTool::None:
        case ActiveTool::TextBoxSelected: {
            if (!hit) return;
            c.select_text_box(*hit);
            elements::TextBox& box = boxes[*hit];
            box.editing = true;
            // Counted in characters, so the caret starts behind the last one; the anchor goes with
            // it, so no earlier selection shows up again.
            box.cursor = util::utf8::char_count(box.text);
            box.selection_anchor.reset();
            c.active_tool = ActiveTool::EditText;
            c.set_hint("edit-text");
            c.canvas_input.caret_clock = 0.0;
            return;
        }
        case ActiveTool::EditText: {
            elements::TextBox* box = edited_box(c);
            // A double click outside the edited box does nothing here; it neither leaves editing
            // nor enters another box.
            if (!box || !hit || *hit != *c.canvas_input.selected_text_box) return;
            const auto i = caret_from_point(c, *box, d);
            if (!i) return;
            select_word(*box, *i);
            c.canvas_input.caret_clock = 0.0;
            return;
        }
        default: return;
    }
}

void click(CanvasState& c, PointF d, bool shift) {
    const auto hit = text_box_inside_at(c.drawing_state.text_boxes, d);
    const auto edited = c.canvas_input.selected_text_box;
    if (hit && edited && *hit == *edited) {
        elements::TextBox* box = edited_box(c);
        if (const auto i = box ? caret_from_point(c, *box, d) : std::nullopt) {
            move_caret(*box, *i, shift);
            c.canvas_input.caret_clock = 0.0;
        }
        // Returns even when no layout exists yet, so a click inside the edited box does not end
        // editing.
        return;
    }
    if (!hit && !edited) return;
    // Also reached when the click hits another box. Editing is finished while selected_text_box
    // still names the old box, and only then is that index dropped.
    input_handler::finish_text_editing(c);
    c.select_text_box(std::nullopt);
    input_handler::deselect_and_select_at(c, d);
}

void start_selection_drag(CanvasState& c, PointF origin) {
    elements::TextBox* box = edited_box(c);
    if (!box) return;
    const auto hit = text_box_inside_at(c.drawing_state.text_boxes, origin);
    // The origin of the drag counts, not where the pointer is by now. Each early return leaves the
    // active tool as it was.
    if (!hit || *hit != *c.canvas_input.selected_text_box) return;
    const auto i = caret_from_point(c, *box, origin);
    if (!i) return;
    // Anchor and caret start at the same index, an empty range that drag_selection widens by
    // moving the caret alone.
    box->selection_anchor = *i;
    box->cursor = *i;
    c.typing_style = {};
    c.canvas_input.resume_editing = true;
    c.canvas_input.caret_clock = 0.0;
    c.active_tool = ActiveTool::SelectText;
}

// There is no hit test, so the pointer may leave the box during the drag. Dragging from 5 back to
// 2 leaves anchor 5 and cursor 2, so the anchor can be the larger one.
void drag_selection(CanvasState& c, PointF d) {
    elements::TextBox* box = edited_box(c);
    if (!box) return;
    if (const auto i = caret_from_point(c, *box, d)) {
        box->cursor = *i;
        c.canvas_input.caret_clock = 0.0;
    }
}

void route_event(CanvasState& c, const InputEvent& e, bool text_field_has_keyboard,
                 std::optional<std::string>& clipboard_out) {
    auto apply = [&](const text_edit::CommandEffect& effect) {
        if (effect.restart_caret) c.canvas_input.caret_clock = 0.0;
        // Written only when the command returned text, so other events leave the caller's value as
        // it was.
        if (effect.clipboard) clipboard_out = effect.clipboard;
        if (effect.vertical_move) {
            move_caret_vertically(c, {effect.vertical_move->direction == text_edit::VerticalDirection::Up,
                                      effect.vertical_move->extend});
        }
    };
    // The styling chords, which no text field uses, reach the box even while one has the keyboard.
    if (e.is_press(Key::B, true)) return apply(text_edit::toggle_flag(target(c), elements::StyleFlag::Bold));
    if (e.is_press(Key::I, true)) return apply(text_edit::toggle_flag(target(c), elements::StyleFlag::Italic));
    if (e.is_press(Key::U, true)) return apply(text_edit::toggle_flag(target(c), elements::StyleFlag::Underline));
    // Must stay ahead of the Ctrl switch below, whose X case ignores Shift and would cut the
    // selection.
    if (e.is_press(Key::X, true, true)) {
        return apply(text_edit::toggle_flag(target(c), elements::StyleFlag::Strikethrough));
    }
    if (text_field_has_keyboard) return;

    const bool shift = e.mods.shift;
    switch (e.kind) {
        case InputEvent::Kind::Text:
            // Text that arrives with Ctrl held is dropped, so a chord does not type its letter as
            // well.
            if (!e.mods.ctrl) apply(text_edit::type_text(target(c), e.text));
            return;
        case InputEvent::Kind::Copy: return apply(text_edit::copy(target(c)));
        case InputEvent::Kind::Cut: return apply(text_edit::cut(target(c)));
        case InputEvent::Kind::Paste: return apply(text_edit::paste(target(c), e.text));
        case InputEvent::Kind::Key: break;
    }
    if (e.mods.ctrl) {
        switch (e.key) {
            case Key::Z: return apply(shift ? text_edit::redo(target(c)) : text_edit::undo(target(c)));
            case Key::Y: return apply(text_edit::redo(target(c)));
            case Key::A: return apply(text_edit::select_all(target(c)));
            case Key::X: return apply(text_edit::cut(target(c)));
            // Other keys go on to the plain switch, so Ctrl+ArrowLeft moves the caret just as
            // ArrowLeft does.
            default: break;
        }
    }
    switch (e.key) {
        case Key::Escape: return input_handler::finish_text_editing(c);
        case Key::Enter: return apply(text_edit::enter(target(c)));
        case Key::Backspace: return apply(text_edit::backspace(target(c)));
        case Key::Delete: return apply(text_edit::delete_forward(target(c)));
        case Key::ArrowLeft: return apply(text_edit::caret_left(target(c), shift));
        case Key::ArrowRight: return apply(text_edit::caret_right(target(c), shift));
        case Key::Home: return apply(text_edit::caret_home(target(c), shift));
        case Key::End: return apply(text_edit::caret_end(target(c), shift));
        case Key::ArrowUp: return apply(text_edit::caret_vertical(target(c), text_edit::VerticalDirection::Up, shift));
        case Key::ArrowDown:
            return apply(text_edit::caret_vertical(target(c), text_edit::VerticalDirection::Down, shift));
        default: return;
    }
}

void move_caret_vertically(CanvasState& c, VerticalMove move) {
    elements::TextBox* box = edited_box(c);
    if (!box) return;
    const auto layout = layout_of(c, *box);
    if (!layout) return;
    const auto& rows = layout->rows;

    // From where the caret is painted: at a wrap point that is the end of the upper row.
    const canvas::CaretPlace at = canvas::caret_place(*layout, box->cursor);
    // On the first row going up, or the last going down, the caret stays here, but move_caret
    // still runs and drops the selection when Shift is not held.
    size_t to = box->cursor;
    const bool can_move = move.up ? at.row > 0 : at.row + 1 < rows.size();
    if (can_move) {
        const canvas::LaidRow& target_row = rows[move.up ? at.row - 1 : at.row + 1];
        // A row starting at character 12 and column 3 give 15. The sum relies on one glyph per
        // character within the row.
        to = target_row.first_char + column_at(*layout, target_row, at.x);
    }
    move_caret(*box, to, move.shift);
    c.canvas_input.caret_clock = 0.0;
}

}  // namespace interaction::text_editing
