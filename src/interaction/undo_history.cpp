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
bool UndoHistory::undo(elements::DrawingState& current) { return step(undo_stack_, redo_stack_, current); }

bool UndoHistory::redo(elements::DrawingState& current) { return step(redo_stack_, undo_stack_, current); }

bool UndoHistory::step(std::deque<elements::DrawingState>& from, std::deque<elements::DrawingState>& to,
                       elements::DrawingState& current) {
    if (from.empty()) {
        return false;
    }
    to.push_back(std::exchange(current, std::move(from.back())));
    from.pop_back();
    return true;
}

}  // namespace interaction
