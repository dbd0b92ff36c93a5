// The element clipboard: a copied text box, arrow or circle that pastes as a new element.

#include <type_traits>

#include "interaction/element_tools.hpp"
#include "interaction/indexed_element.hpp"
#include "util/saturate.hpp"

namespace interaction::element_tools {

namespace {

// Both ends move by the same amount, so the arrow keeps its length and direction unless a
// coordinate saturates.
void move_by_paste_offset(elements::Arrow& a) {
    a.x1 = util::saturating_add(a.x1, kPasteOffset);
    a.y1 = util::saturating_add(a.y1, kPasteOffset);
    a.x2 = util::saturating_add(a.x2, kPasteOffset);
    a.y2 = util::saturating_add(a.y2, kPasteOffset);
}

void move_by_paste_offset(elements::Circle& ci) {
    ci.x = util::saturating_add(ci.x, kPasteOffset);
    ci.y = util::saturating_add(ci.y, kPasteOffset);
}

void move_by_paste_offset(elements::TextBox& b) {
    b.x = util::saturating_add(b.x, kPasteOffset);
    b.y = util::saturating_add(b.y, kPasteOffset);
    // A pasted box is a plain box: not edited, nothing selected, not yet laid out.
    b.selection_anchor.reset();
    b.cursor = 0;
    b.editing = false;
    b.layout_height = 0.0f;
}

}  // namespace

// Returns true only when something was copied. With another tool active, or an index that no
// longer fits its list, the clipboard keeps what it held before.
bool copy_selection(CanvasState& c) {
    const auto& d = c.drawing_state;
    const auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected:
            if (const auto* a = element_at(d.arrows, in.selected_arrow)) {
                // The clipboard holds its own copy, so later edits to the arrow, or its removal,
                // do not reach it.
                c.canvas_input.element_clipboard = *a;
                return true;
            }
            return false;
        case ActiveTool::TextBoxSelected:
            if (const auto* b = element_at(d.text_boxes, in.selected_text_box)) {
                c.canvas_input.element_clipboard = *b;
                return true;
            }
            return false;
        case ActiveTool::CircleSelected:
            if (const auto* ci = element_at(d.circles, in.selected_circle)) {
                c.canvas_input.element_clipboard = *ci;
                return true;
            }
            return false;
        default: return false;
    }
}

void paste(CanvasState& c) {
    auto& clip = c.canvas_input.element_clipboard;
    // Leaves before the snapshot, so pasting from an empty clipboard adds no undo step.
    if (std::holds_alternative<std::monostate>(clip)) return;
    c.push_undo();
    std::visit(
        [&](auto& element) {
            using T = std::decay_t<decltype(element)>;
            // move_by_paste_offset has no overload for monostate, so this branch must be dropped
            // at compile time for that type, although the check above already excludes it at run
            // time.
            if constexpr (!std::is_same_v<T, std::monostate>) {
                // The moved copy stays in the clipboard, so repeated pastes cascade.
                move_by_paste_offset(element);
                // For an arrow copied with x1 at x, the first paste lands at x + kPasteOffset and
                // the second at x + 2 * kPasteOffset.
                auto& d = c.drawing_state;
                if constexpr (std::is_same_v<T, elements::Arrow>) {
                    d.arrows.push_back(element);
                    // The new element is the last in its list. Index and tool are set together,
                    // because copy_selection and drag use the tool to decide which index to read.
                    c.canvas_input.selected_arrow = d.arrows.size() - 1;
                    c.active_tool = ActiveTool::ArrowSelected;
                } else if constexpr (std::is_same_v<T, elements::Circle>) {
                    d.circles.push_back(element);
                    c.canvas_input.selected_circle = d.circles.size() - 1;
                    c.active_tool = ActiveTool::CircleSelected;
                } else {
                    d.text_boxes.push_back(element);
                    // Goes through select_text_box rather than setting the index, so that the text
                    // history drops the snapshots of the box edited before.
                    c.select_text_box(d.text_boxes.size() - 1);
                    c.active_tool = ActiveTool::TextBoxSelected;
                }
            }
        },
        clip);
    c.clear_hint();
}

}  // namespace interaction::element_tools
