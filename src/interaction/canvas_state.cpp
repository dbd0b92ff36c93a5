/*
 * Forwards undo and redo to the whole-drawing history, keeps the status line tied to the message
 * it came from, and moves the text selection.
 */
#include "interaction/canvas_state.hpp"

#include "i18n/messages.hpp"

namespace interaction {

void CanvasState::push_undo() { history.push_undo(drawing_state); }

void CanvasState::undo() { history.undo(drawing_state); }

void CanvasState::redo() { history.redo(drawing_state); }

bool CanvasState::can_undo() const { return history.can_undo(); }

bool CanvasState::can_redo() const { return history.can_redo(); }

void CanvasState::set_hint(std::string_view message_id, const i18n::MessageArgs& args, std::string_view suffix) {
    status_hint = i18n::messages::tr(message_id, args);
    status_hint += suffix;
    // Stored last, once the suffix is in, because status_line compares this copy with status_hint.
    hint_message = HintMessage{std::string(message_id), args, std::string(suffix), status_hint};
}

std::string CanvasState::status_line() const {
    // Code that writes or clears status_hint directly leaves hint_message behind; the differing
    // text shows that it no longer applies.
    if (!hint_message || hint_message->text != status_hint) return status_hint;
    return i18n::messages::tr(hint_message->id, hint_message->args) + hint_message->suffix;
}

void CanvasState::select_text_box(std::optional<size_t> index) {
    text_history.bind(index);
    canvas_input.selected_text_box = index;
}

PointF CanvasState::to_drawing(PointF screen) const { return screen_to_drawing(screen, canvas_origin, canvas_scale); }

}  // namespace interaction
