#pragma once
// CanvasInputState: the canvas interaction carried from one frame to the next: the markers in
// hand, the selected and hovered elements, the drag origin, the caret clock, the sizes given to
// new elements and the element clipboard. Every index here is checked against its list before
// use: undo, removal or a paste may have shortened the list since it was stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "elements/arrow_circle.hpp"
#include "elements/text_box.hpp"
#include "interaction/geometry.hpp"
#include "interaction/marker_kind.hpp"

namespace interaction {

// A copied text box, arrow or circle, or nothing. Lives for the whole run; clearing the drawing
// or undo never touches it.
using ClipboardElement = std::variant<std::monostate, elements::TextBox, elements::Arrow, elements::Circle>;

inline constexpr uint16_t kDefaultArrowSize = 14;
inline constexpr uint16_t kDefaultTextSize = 16;
inline constexpr float kDefaultCircleStrokeWidth = 2.0f;

struct CanvasInputState {
    // The reluctor-wheel marker in hand: 0 the first tooth, 1 the last tooth, n >= 2
    // intermediate_reluctor_wheel_markers[n - 2].
    std::optional<size_t> reluctor_marker;
    std::optional<size_t> selected_arrow;
    std::optional<size_t> selected_text_box;  // also the box being edited
    std::optional<size_t> selected_circle;
    // Rewritten every frame by hover tracking.
    std::optional<size_t> hovered_arrow;
    std::optional<size_t> hovered_circle;
    std::optional<size_t> hovered_text_box;
    bool overlay_hovered = false;
    // The template marker in hand; kind None when there is none.
    MarkerRef active_marker;

    PointF drag_origin;         // drawing point where the current drag started
    double caret_clock = 0.0;   // seconds; 0 shows the caret at once
    PointF logo_grab_offset;    // pointer minus the logo's corner when a logo drag started
    int32_t reluctor_grab_offset = 0;  // drag origin's y minus the reluctor row's y

    float circle_stroke_width = kDefaultCircleStrokeWidth;  // given to new circles
    uint16_t arrow_size = kDefaultArrowSize;                // thickness of new arrows
    uint16_t text_size = kDefaultTextSize;                  // font size of new text boxes

    ClipboardElement element_clipboard;

    // Incremented whenever a click changes the selection and at every drag end; the edit
    // toolbars key their floating area on it.
    uint32_t selection_generation = 0;
    bool toolbar_changed = false;  // set by the edit toolbars

    // The selection changed: the edit toolbars start afresh in a new area.
    void new_selection_generation() {
        ++selection_generation;
        toolbar_changed = false;
    }

    // Set when a drag starts from EditText or a selected state, consumed at the drag end.
    bool resume_editing = false;
    bool resume_circle_selected = false;
    bool resume_arrow_selected = false;
    bool resume_text_selected = false;
    bool resume_overlay_selected = false;

    double idle_selection_time = 0.0;  // the frame's automatic deselection timer
};

}  // namespace interaction
