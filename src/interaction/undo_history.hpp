#pragma once
// The drawing history: snapshots of the drawing taken before each change, stepped through with
// undo and redo. Bounded to 30 snapshots; held by the application object, UI thread only, never
// written to disk. Neighbouring snapshots share the elements that did not change between them
// (drawing_snapshot.hpp), so a snapshot costs what changed, not the whole drawing.

#include <cstddef>
#include <deque>

#include "elements/drawing.hpp"
#include "interaction/drawing_snapshot.hpp"

namespace interaction {

class UndoHistory {
public:
    static constexpr size_t kCapacity = 30;

    // Records the drawing before a change: drops the oldest snapshot when 30 are held, appends a
    // snapshot of `current` (left as it was) and empties the redo queue.
    void push_undo(elements::DrawingState& current);
    // Makes the newest snapshot current and keeps the replaced drawing for redo. False, and
    // nothing changed, when there is nothing to undo.
    bool undo(elements::DrawingState& current);
    // The mirror image of undo.
    bool redo(elements::DrawingState& current);

    [[nodiscard]] bool can_undo() const { return !undo_stack_.empty(); }
    [[nodiscard]] bool can_redo() const { return !redo_stack_.empty(); }
    // Oldest at the front, newest at the back.
    [[nodiscard]] const std::deque<DrawingSnapshot>& undo_stack() const { return undo_stack_; }
    [[nodiscard]] const std::deque<DrawingSnapshot>& redo_stack() const { return redo_stack_; }

private:
    // Makes the newest snapshot of `from` current and keeps the replaced drawing in `to`.
    static bool step(std::deque<DrawingSnapshot>& from, std::deque<DrawingSnapshot>& to,
                     elements::DrawingState& current);

    std::deque<DrawingSnapshot> undo_stack_;
    std::deque<DrawingSnapshot> redo_stack_;
};

}  // namespace interaction
