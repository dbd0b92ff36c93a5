/*
 * Judges emptiness by comparing content hashes with a fresh empty drawing, and skips the snapshot
 * on a match.
 */
#include "interaction/clean_canvas.hpp"

namespace interaction {

bool drawing_is_empty(const elements::DrawingState& d) {
    return d.content_hash() == elements::DrawingState::empty().content_hash();
}

void push_undo_unless_empty(CanvasState& c) {
    if (!drawing_is_empty(c.drawing_state)) c.push_undo();
}

}  // namespace interaction
