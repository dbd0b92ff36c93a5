#pragma once
// Names one template marker of a DrawingState, with an index where its field is a list.

#include <cstdint>

namespace interaction {

enum class MarkerKind : uint8_t {
    VerticalZero = 0,            // vertical_marker_zero_degrees
    Vertical720 = 1,             // vertical_marker_720_degrees
    IntermediateVertical = 2,    // intermediate_vertical_markers[index]
    IntermediateHorizontal = 3,  // intermediate_horizontal_markers[index]
    HorizontalZero = 4,          // horizontal_marker_zero_oscilloscope
    HorizontalAtmospheric = 5,   // horizontal_marker_atmospheric_pressure
    ListMarker = 6,              // intermediate_vertical_marker_list[index], degrees not 360
    Offset360 = 7,               // the entry of that list whose degrees is 360
    None = 8,
};

// A marker kind with its index; the index means nothing for the kinds that are not lists.
struct MarkerRef {
    MarkerKind kind = MarkerKind::None;
    uint32_t index = 0;

    bool operator==(const MarkerRef&) const = default;
};

}  // namespace interaction
