/*
 * Carries out text editing commands on the box a TextEditTarget names. Commands that change text
 * or style record a snapshot first, then call the text box model; caret moves, select all and copy
 * record none. The returned CommandEffect tells the caller what remains to be done: restart the
 * caret blink, fill the clipboard or move the caret vertically. Without an edited box a command
 * returns an empty effect.
 */
#include "interaction/text_edit_commands.hpp"

#include "elements/text_box_edit.hpp"
#include "elements/text_caret.hpp"
#include "interaction/indexed_element.hpp"

namespace interaction::text_edit {

namespace tb = elements::text_box;

namespace {

elements::TextBox* edited_box(TextEditTarget& t) { return element_at(t.boxes, t.edited); }

// The edited box after recording its snapshot; null when there is none.
elements::TextBox* snapshot_box(TextEditTarget& t) {
    elements::TextBox* box = edited_box(t);
    if (box) {
        // A box was found, so the index is set and can be dereferenced. The push has to precede
        // the caller's change, or undo would restore the changed text.
        t.history.push(*t.edited, TextEditSnapshot::of(*box));
    }
    return box;
}

CommandEffect restart() { return {.restart_caret = true}; }

// Caret commands: no snapshot, typing style reset.
template <class Move>
CommandEffect caret_move(TextEditTarget& t, Move move) {
    elements::TextBox* box = edited_box(t);
    if (!box) {
        return {};
    }
    move(*box);
    t.typing_style = {};
    return restart();
}

}  // namespace

CommandEffect type_text(TextEditTarget t, std::string_view s) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    // Derived before the deletion below alters the text and selection it is worked out from.
    const elements::StylePatch patch = tb::typed_text_patch(*box, t.typing_style);
    tb::delete_selection(*box);
    // Start and length are taken after the deletion, which can move the caret and shorten the
    // text. The styled range is the growth in bytes: in UTF-8, with the caret after two characters
    // of "añb", p is 3, and typing "é" grows the text from 4 to 6, so bytes 3 to 5 are styled.
    const size_t p = tb::char_to_byte(box->text, box->cursor);
    const size_t before = box->text.size();
    tb::insert_text(*box, s);
    tb::apply_style_patch(*box, p, p + (box->text.size() - before), patch);
    return restart();
}

CommandEffect enter(TextEditTarget t) { return type_text(t, "\n"); }

CommandEffect paste(TextEditTarget t, std::string_view s) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    // Pasted text replaces the selection as typed text does, but no typing style is applied to it.
    tb::delete_selection(*box);
    tb::insert_text(*box, s);
    return restart();
}

CommandEffect backspace(TextEditTarget t) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    tb::backspace(*box);
    return restart();
}

CommandEffect delete_forward(TextEditTarget t) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    tb::delete_forward(*box);
    return restart();
}

CommandEffect select_all(TextEditTarget t) {
    elements::TextBox* box = edited_box(t);
    if (!box) {
        return {};
    }
    tb::select_all(*box);
    return restart();
}

CommandEffect copy(TextEditTarget t) {
    const elements::TextBox* box = edited_box(t);
    if (!box) {
        return {};
    }
    return {.clipboard = tb::selected_text(*box)};
}

CommandEffect cut(TextEditTarget t) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    CommandEffect e = restart();
    // The text must be read before the selection is deleted; when there is none, nothing is
    // removed.
    e.clipboard = tb::selected_text(*box);
    if (e.clipboard) {
        tb::delete_selection(*box);
    }
    return e;
}

CommandEffect toggle_flag(TextEditTarget t, elements::StyleFlag flag) {
    elements::TextBox* box = snapshot_box(t);
    if (!box) {
        return {};
    }
    // An empty range, such as 4 to 4, restyles nothing.
    if (const auto r = tb::selection_byte_range(*box); r && r->start < r->end) {
        tb::toggle_flag(*box, r->start, r->end, flag);
    }
    return restart();
}

CommandEffect caret_left(TextEditTarget t, bool shift) {
    return caret_move(t, [shift](elements::TextBox& b) { tb::caret_left(b, shift); });
}

CommandEffect caret_right(TextEditTarget t, bool shift) {
    return caret_move(t, [shift](elements::TextBox& b) { tb::caret_right(b, shift); });
}

CommandEffect caret_home(TextEditTarget t, bool shift) {
    return caret_move(t, [shift](elements::TextBox& b) { tb::caret_home(b, shift); });
}

CommandEffect caret_end(TextEditTarget t, bool shift) {
    return caret_move(t, [shift](elements::TextBox& b) { tb::caret_end(b, shift); });
}

CommandEffect caret_vertical(TextEditTarget t, VerticalDirection direction, bool shift) {
    // The caret does not move here: the empty move only resets the typing style and, through
    // restart_caret, shows that a box exists. The step itself goes back to the caller as a
    // request.
    CommandEffect e = caret_move(t, [](elements::TextBox&) {});
    if (e.restart_caret) {
        e.vertical_move = VerticalMoveRequest{direction, shift};
    }
    return e;
}

CommandEffect undo(TextEditTarget t) {
    // The caret restarts only if text_undo reports true; otherwise the effect is empty.
    return {.restart_caret = input_handler::text_undo(t.history, t.boxes, t.edited)};
}

CommandEffect redo(TextEditTarget t) {
    return {.restart_caret = input_handler::text_redo(t.history, t.boxes, t.edited)};
}

}  // namespace interaction::text_edit
