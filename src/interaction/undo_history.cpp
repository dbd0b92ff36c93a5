#include "interaction/undo_history.hpp"

namespace interaction {

void UndoHistory::push_undo(elements::DrawingState& current) {
    // The newest snapshot of either queue is the nearest to the live drawing: share with it.
    const DrawingSnapshot* like = !undo_stack_.empty()   ? &undo_stack_.back()
                                  : !redo_stack_.empty() ? &redo_stack_.back()
                                                         : nullptr;
    DrawingSnapshot snapshot = DrawingSnapshot::take(current, like);
    while (undo_stack_.size() >= kCapacity) {
        undo_stack_.pop_front();
    }
    undo_stack_.push_back(std::move(snapshot));
    redo_stack_.clear();
}

// Neither applies the bound: a push empties the redo queue, so the two together never hold more
// than kCapacity.
bool UndoHistory::undo(elements::DrawingState& current) { return step(undo_stack_, redo_stack_, current); }

bool UndoHistory::redo(elements::DrawingState& current) { return step(redo_stack_, undo_stack_, current); }

bool UndoHistory::step(std::deque<DrawingSnapshot>& from, std::deque<DrawingSnapshot>& to,
                       elements::DrawingState& current) {
    if (from.empty()) {
        return false;
    }
    // The live drawing and the snapshot it turns into differ by one change: the new snapshot
    // shares the rest with it, and restoring copies back only that change.
    to.push_back(DrawingSnapshot::take(current, &from.back()));
    from.back().restore_into(current);
    from.pop_back();
    return true;
}

}  // namespace interaction
