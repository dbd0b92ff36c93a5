#include "interaction/undo_history.hpp"

#include <utility>

namespace interaction {

void UndoHistory::push_undo(const elements::DrawingState& current) {
    while (undo_stack_.size() >= kCapacity) {
        undo_stack_.pop_front();
    }
    undo_stack_.push_back(current.clone());
    redo_stack_.clear();
}

// Undo and redo move the live drawing into the other queue instead of copying it: the queues own
// their snapshots either way, and nothing is shared. Neither applies the bound: a push empties
// the redo queue, so the two together never hold more than kCapacity.
bool UndoHistory::undo(elements::DrawingState& current) {
    if (undo_stack_.empty()) {
        return false;
    }
    redo_stack_.push_back(std::exchange(current, std::move(undo_stack_.back())));
    undo_stack_.pop_back();
    return true;
}

bool UndoHistory::redo(elements::DrawingState& current) {
    if (redo_stack_.empty()) {
        return false;
    }
    undo_stack_.push_back(std::exchange(current, std::move(redo_stack_.back())));
    redo_stack_.pop_back();
    return true;
}

}  // namespace interaction
