/*
 * Keeps undo and redo as two stacks of whole drawings. push must be called before an edit, since
 * it records the drawing as it stands; undo and redo then exchange the live drawing with the top
 * of a stack.
 */
#pragma once
// Temporary stand-ins for the undo histories and the typing style, replaced by the real ones.

#include <deque>
#include <vector>

#include "elements/drawing.hpp"

namespace interaction {

struct UndoHistory {
    std::deque<elements::DrawingState> undo_stack;
    std::deque<elements::DrawingState> redo_stack;
    void push(const elements::DrawingState& d) {
        if (undo_stack.size() >= 30) undo_stack.pop_front();
        undo_stack.push_back(d.clone());
        // A new edit starts a new branch, so the undone states can no longer be reapplied.
        redo_stack.clear();
    }
    void undo(elements::DrawingState& d) {
        if (undo_stack.empty()) return;
        redo_stack.push_back(d.clone());
        d = std::move(undo_stack.back());
        undo_stack.pop_back();
    }
    void redo(elements::DrawingState& d) {
        if (redo_stack.empty()) return;
        // No size check is needed: undo and redo move one entry between the stacks, so their total
        // stays within the 30 that push allows.
        undo_stack.push_back(d.clone());
        d = std::move(redo_stack.back());
        redo_stack.pop_back();
    }
    bool can_undo() const { return !undo_stack.empty(); }
    bool can_redo() const { return !redo_stack.empty(); }
};

struct TextHistory {
    std::vector<int> undo_stack;
    std::vector<int> redo_stack;
    void clear() {
        undo_stack.clear();
        redo_stack.clear();
    }
};

struct StylePatch {};

struct CanvasState;
namespace input_handler {
inline void text_undo(CanvasState&) {}
inline void text_redo(CanvasState&) {}
}  // namespace input_handler

}  // namespace interaction
