/*
 * Steps a text box back and forth through saved copies of its editable state. Undo and redo are
 * the same step with the two lists swapped: the box's present state goes onto one list and the
 * newest entry of the other is written into the box. owner_ ties both lists to one box index, so
 * they are filled and emptied together.
 */
#include "interaction/text_history.hpp"

#include <utility>

#include "interaction/indexed_element.hpp"

namespace interaction {

TextEditSnapshot TextEditSnapshot::of(const elements::TextBox& box) {
    return {box.selection_anchor, box.text, box.spans, box.cursor};
}

void TextEditSnapshot::restore_into(elements::TextBox& box) const {
    box.selection_anchor = selection_anchor;
    box.text = text;
    box.spans = spans;
    box.cursor = cursor;
}

void TextHistory::push(size_t box_index, TextEditSnapshot snapshot) {
    // Comes first, so that entries of another box are gone and the owner is set before anything is
    // added.
    bind(box_index);
    if (undo_stack_.size() >= kCapacity) {
        // Leaves 99 entries, so the one added next makes 100.
        undo_stack_.erase(undo_stack_.begin(), undo_stack_.end() - static_cast<std::ptrdiff_t>(kCapacity - 1));
    }
    undo_stack_.push_back(std::move(snapshot));
    redo_stack_.clear();
}

bool TextHistory::undo(std::vector<elements::TextBox>& boxes, std::optional<size_t> edited) {
    return step(undo_stack_, redo_stack_, boxes, edited);
}

bool TextHistory::redo(std::vector<elements::TextBox>& boxes, std::optional<size_t> edited) {
    return step(redo_stack_, undo_stack_, boxes, edited);
}

bool TextHistory::step(std::vector<TextEditSnapshot>& from, std::vector<TextEditSnapshot>& to,
                       std::vector<elements::TextBox>& boxes, std::optional<size_t> edited) {
    if (from.empty()) {
        return false;
    }
    elements::TextBox* box = element_at(boxes, edited);
    // Checked before the entry is taken; an index that names no box passes and merely uses up an
    // entry.
    if (box && owner_ != edited) {
        clear();
        return false;
    }
    TextEditSnapshot entry = std::move(from.back());
    from.pop_back();
    if (box) {
        // Must precede restore_into, which overwrites the state saved here.
        to.push_back(TextEditSnapshot::of(*box));
        entry.restore_into(*box);
    }
    // After a restore `to` holds at least one entry, so this applies only when an entry was
    // discarded.
    if (undo_stack_.empty() && redo_stack_.empty()) {
        owner_.reset();
    }
    return true;
}

void TextHistory::clear() {
    undo_stack_.clear();
    redo_stack_.clear();
    owner_.reset();
}

void TextHistory::bind(std::optional<size_t> box_index) {
    // Two empty indexes count as equal; going from an owner to none empties the lists.
    if (owner_ != box_index) {
        clear();
        owner_ = box_index;
    }
}

namespace input_handler {

void push_text_snapshot(TextHistory& history, const std::vector<elements::TextBox>& boxes,
                        std::optional<size_t> edited) {
    if (const auto* box = element_at(boxes, edited)) {
        history.push(*edited, TextEditSnapshot::of(*box));
    }
}

bool text_undo(TextHistory& history, std::vector<elements::TextBox>& boxes, std::optional<size_t> edited) {
    return history.undo(boxes, edited);
}

bool text_redo(TextHistory& history, std::vector<elements::TextBox>& boxes, std::optional<size_t> edited) {
    return history.redo(boxes, edited);
}

}  // namespace input_handler
}  // namespace interaction
