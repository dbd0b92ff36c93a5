#pragma once
// The editing commands of a text box in text editing, as the input handler delivers them: each
// records a text snapshot first where the command can change the text or its styles, applies the
// editing model to the edited box, and reports what the handler has to do besides (restart the
// caret blink, hand text to the system clipboard, move the caret by a laid-out row).
//
// When the edited index names no existing box, a command does nothing and reports nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elements/style_patch.hpp"
#include "elements/text_box.hpp"
#include "interaction/text_history.hpp"

namespace interaction::text_edit {

enum class VerticalDirection : uint8_t { Up, Down };

// A caret move by one laid-out row, resolved by the handler against the box's layout.
struct VerticalMoveRequest {
    VerticalDirection direction = VerticalDirection::Up;
    bool extend = false;  // Shift held: keep or set the selection anchor

    bool operator==(const VerticalMoveRequest&) const = default;
};

struct CommandEffect {
    bool restart_caret = false;            // set the caret clock to 0
    std::optional<std::string> clipboard;  // text for the system clipboard
    std::optional<VerticalMoveRequest> vertical_move;

    bool operator==(const CommandEffect&) const = default;
};

// What the commands work on: the drawing's text boxes, the index of the edited box
// (`selected_text_box`), the text history and the style for the next typed text.
struct TextEditTarget {
    std::vector<elements::TextBox>& boxes;
    std::optional<size_t> edited;
    TextHistory& history;
    elements::StylePatch& typing_style;
};

// A text input event: replaces the selection by `s`, styled by the typed-text patch.
CommandEffect type_text(TextEditTarget t, std::string_view s);
// Enter: typing a line break.
CommandEffect enter(TextEditTarget t);
// A paste event: replaces the selection by `s`, which takes the style around it.
CommandEffect paste(TextEditTarget t, std::string_view s);
CommandEffect backspace(TextEditTarget t);
CommandEffect delete_forward(TextEditTarget t);
// Ctrl+A (no snapshot).
CommandEffect select_all(TextEditTarget t);
// A copy event or Ctrl+C: the selected text to the clipboard (no snapshot, no caret restart).
CommandEffect copy(TextEditTarget t);
// A cut event or Ctrl+X: the selected text to the clipboard, then the selection deleted.
CommandEffect cut(TextEditTarget t);
// Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+Shift+X: toggles the flag over a non-empty selection; the
// snapshot is taken even when nothing is selected.
CommandEffect toggle_flag(TextEditTarget t, elements::StyleFlag flag);
// Arrow keys, Home and End (no snapshot); each resets the typing style.
CommandEffect caret_left(TextEditTarget t, bool shift);
CommandEffect caret_right(TextEditTarget t, bool shift);
CommandEffect caret_home(TextEditTarget t, bool shift);
CommandEffect caret_end(TextEditTarget t, bool shift);
// Up and Down: a vertical move request; resets the typing style.
CommandEffect caret_vertical(TextEditTarget t, VerticalDirection direction, bool shift);
// Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, in text editing.
CommandEffect undo(TextEditTarget t);
CommandEffect redo(TextEditTarget t);

}  // namespace interaction::text_edit
