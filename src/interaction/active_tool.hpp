#pragma once
// The canvas tool state: what the pointer and the keys do on the canvas right now. One byte;
// the values are fixed because the painter and the toolbars compare against them.

#include <cstdint>

namespace interaction {

enum class ActiveTool : uint8_t {
    None = 0,                  // nothing in hand; hover highlights markers
    RemoveElement = 1,         // the next click removes what it hits
    PlaceMarker = 2,           // a template marker follows the pointer
    DragMarker = 3,            // a template marker follows the drag
    PlaceReluctorMarker = 4,   // a reluctor-wheel marker follows the pointer
    DragReluctorMarker = 5,    // a reluctor-wheel marker follows the drag
    PlaceArrow = 6,            // a new arrow follows the pointer
    MoveArrow = 7,             // the selected arrow moves with the drag
    DragArrowEnd = 8,          // its end point follows the drag
    DragArrowStart = 9,        // its start point follows the drag
    ArrowSelected = 10,
    PlaceTextBox = 11,         // a new text box follows the pointer
    MoveTextBox = 12,
    TextBoxSelected = 13,
    EditText = 14,             // typing into the selected box
    SelectText = 15,           // a drag selects text in the edited box
    ResizeTextBoxRight = 16,
    ResizeTextBoxLeft = 17,
    InsertCircle = 18,         // the next drag draws a circle
    DrawCircle = 19,           // the new circle grows with the drag
    MoveCircle = 20,
    CircleSelected = 21,
    ResizeCircleRight = 22,    // 22 + circle edge number
    ResizeCircleLeft = 23,
    ResizeCircleTop = 24,
    ResizeCircleBottom = 25,
    DragLogo = 26,             // the company logo follows the drag
    MoveOverlay = 27,          // the pressure-waveform overlay moves with the drag
    OverlaySelected = 28,
    ResizeOverlayRight = 29,
    ResizeOverlayLeft = 30,
    ResizeOverlayBottom = 31,
    ResizeOverlayTop = 32,
};

[[nodiscard]] constexpr bool is_circle_resize(ActiveTool t) {
    return t >= ActiveTool::ResizeCircleRight && t <= ActiveTool::ResizeCircleBottom;
}

[[nodiscard]] constexpr bool is_overlay_resize(ActiveTool t) {
    return t >= ActiveTool::ResizeOverlayRight && t <= ActiveTool::ResizeOverlayTop;
}

}  // namespace interaction
