#pragma once
// The pointer shapes the canvas asks for; the adapter maps them onto the toolkit's cursors.

#include <cstdint>

namespace interaction {

enum class CursorShape : uint8_t {
    Default,
    PointingHand,
    Move,
    Grab,
    Crosshair,
    Text,
    ResizeHorizontal,
    ResizeEast,
    ResizeWest,
    ResizeNorth,
    ResizeSouth,
};

}  // namespace interaction
