#pragma once
// The drawing history: whole copies of the drawing taken before each change, stepped through
// with undo and redo. Bounded to 30 snapshots; held by the application object, UI thread only,
// never written to disk.

#include <cstddef>
#include <deque>

#include "elements/drawing.hpp"

namespace interaction {

class UndoHistory {
public:
    static constexpr size_t kCapacity = 30;

    // Records the drawing before a change: drops the oldest snapshot when 30 are held, appends a
    // deep copy of `current` and empties the redo queue.
    void push_undo(const elements::DrawingState& current);
    // Makes the newest snapshot current and keeps the replaced drawing for redo. False, and
    // nothing changed, when there is nothing to undo.
    bool undo(elements::DrawingState& current);
    // The mirror image of undo.
    bool redo(elements::DrawingState& current);

    [[nodiscard]] bool can_undo() const { return !undo_stack_.empty(); }
    [[nodiscard]] bool can_redo() const { return !redo_stack_.empty(); }
    // Oldest at the front, newest at the back.
    [[nodiscard]] const std::deque<elements::DrawingState>& undo_stack() const { return undo_stack_; }
    [[nodiscard]] const std::deque<elements::DrawingState>& redo_stack() const { return redo_stack_; }

private:
    // Makes the newest snapshot of `from` current and keeps the replaced drawing in `to`.
    static bool step(std::deque<elements::DrawingState>& from, std::deque<elements::DrawingState>& to,
                     elements::DrawingState& current);

    std::deque<elements::DrawingState> undo_stack_;
    std::deque<elements::DrawingState> redo_stack_;
};

}  // namespace interaction
