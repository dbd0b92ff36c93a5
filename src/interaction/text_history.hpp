#pragma once
// The text history: snapshots of the editable part of the text box being edited (text, spans,
// caret and anchor), taken before each editing command and stepped through with text undo and
// redo. Bounded to 100 snapshots; UI thread only, never written to disk.
//
// A snapshot carries none of the box's other fields and is restored into the box being edited.
// The history remembers which box (by index) its snapshots were taken from: a push, undo or redo
// for another box first empties it, so the entries of one box are never written into another
// (for instance after editing was left through the toolbar, which keeps the history, and a
// different box was edited next).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "elements/text_box.hpp"

namespace interaction {

struct TextEditSnapshot {
    std::optional<size_t> selection_anchor;
    std::string text;
    std::vector<elements::TextSpan> spans;
    size_t cursor = 0;

    [[nodiscard]] static TextEditSnapshot of(const elements::TextBox& box);
    // Writes the four fields into the box; its other fields stay.
    void restore_into(elements::TextBox& box) const;

    bool operator==(const TextEditSnapshot&) const = default;
};

class TextHistory {
public:
    static constexpr size_t kCapacity = 100;

    // Records the state of box `box_index` before an edit: appends it, dropping the oldest entry
    // when 100 are held, and empties the redo list. A snapshot of another box than the one the
    // history belongs to empties the history first.
    void push(size_t box_index, TextEditSnapshot snapshot);
    // Text undo: nothing (false) when the undo list is empty. Otherwise its newest entry is taken;
    // when `edited` names an existing box, that box's current state goes to the redo list and the
    // entry is written into it; when no box is edited, or its index does not fit, the entry is
    // discarded. Returns true in both cases. When the edited box is not the one the history
    // belongs to, the history is emptied instead and false returned.
    bool undo(std::vector<elements::TextBox>& boxes, std::optional<size_t> edited);
    // The mirror image of undo.
    bool redo(std::vector<elements::TextBox>& boxes, std::optional<size_t> edited);

    // Empties both lists (leaving text editing by Escape or a click elsewhere, reset of the
    // editing state).
    void clear();
    // Tells the history which box is now selected for editing; another box than its own empties it.
    void bind(std::optional<size_t> box_index);

    // Oldest first, newest last.
    [[nodiscard]] const std::vector<TextEditSnapshot>& undo_stack() const { return undo_stack_; }
    [[nodiscard]] const std::vector<TextEditSnapshot>& redo_stack() const { return redo_stack_; }
    // The box the entries were taken from; none while the history is empty.
    [[nodiscard]] std::optional<size_t> owner() const { return owner_; }

private:
    bool step(std::vector<TextEditSnapshot>& from, std::vector<TextEditSnapshot>& to,
              std::vector<elements::TextBox>& boxes, std::optional<size_t> edited);

    std::vector<TextEditSnapshot> undo_stack_;
    std::vector<TextEditSnapshot> redo_stack_;
    std::optional<size_t> owner_;
};

namespace input_handler {

// Records the edited box before an editing command; nothing when `edited` names no existing box.
void push_text_snapshot(TextHistory& history, const std::vector<elements::TextBox>& boxes,
                        std::optional<size_t> edited);
// TextHistory::undo and redo; true when the caret blink should restart.
bool text_undo(TextHistory& history, std::vector<elements::TextBox>& boxes, std::optional<size_t> edited);
bool text_redo(TextHistory& history, std::vector<elements::TextBox>& boxes, std::optional<size_t> edited);

}  // namespace input_handler
}  // namespace interaction
