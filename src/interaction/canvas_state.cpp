#include "interaction/canvas_state.hpp"

#include "i18n/messages.hpp"

namespace interaction {

void CanvasState::push_undo() { history.push_undo(drawing_state); }

void CanvasState::undo() { history.undo(drawing_state); }

void CanvasState::redo() { history.redo(drawing_state); }

bool CanvasState::can_undo() const { return history.can_undo(); }

bool CanvasState::can_redo() const { return history.can_redo(); }

void CanvasState::set_hint(std::string_view message_id) { status_hint = i18n::messages::tr(message_id); }

void CanvasState::select_text_box(std::optional<size_t> index) {
    text_history.bind(index);
    canvas_input.selected_text_box = index;
}

PointF CanvasState::to_drawing(PointF screen) const { return screen_to_drawing(screen, canvas_origin, canvas_scale); }

}  // namespace interaction
