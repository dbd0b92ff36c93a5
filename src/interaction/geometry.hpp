#pragma once
// Geometry of the canvas elements in drawing coordinates, shared by the hit tests and the input
// handler: the mapping of a screen point into the drawing, the distance to a segment, the
// normalised box of a circle and the height of a text box.
//
// Element fields are 32-bit integers that may come from files, so every computation here is done
// in floating point (no integer sum can overflow), and the way back to an element coordinate is a
// saturating cast.

#include <cstdint>

#include "elements/arrow_circle.hpp"
#include "elements/text_box.hpp"

namespace interaction {

// A point or a vector in drawing (or screen) coordinates.
struct PointF {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const PointF&) const = default;
};

// An axis-aligned rectangle by its corners; `min` is the top-left one.
struct RectF {
    PointF min;
    PointF max;

    bool operator==(const RectF&) const = default;
};

// The drawing point of a screen point: (p - origin) / scale on each axis, in f32.
[[nodiscard]] PointF screen_to_drawing(PointF screen, PointF origin, float scale);

// A drawing coordinate as an element coordinate: truncated toward zero, NaN gives 0, values
// beyond the i32 range give its limits.
[[nodiscard]] int32_t to_drawing_coord(float v);

// Euclidean length of the vector from a to b.
[[nodiscard]] float distance(PointF a, PointF b);

// Distance from p to the segment a-b (to a when the two ends coincide).
[[nodiscard]] float distance_to_segment(PointF p, PointF a, PointF b);

// A circle's ellipse: inscribed in the box spanned by (x, y) and (x + width, y + height), with
// either extent possibly negative.
struct CircleBox {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;   // |width|
    float height = 0.0f;  // |height|

    [[nodiscard]] PointF centre() const { return {left + width / 2.0f, top + height / 2.0f}; }
    [[nodiscard]] float rx() const { return width / 2.0f; }
    [[nodiscard]] float ry() const { return height / 2.0f; }
};
[[nodiscard]] CircleBox circle_box(const elements::Circle& c);

// Height of a text box for hit tests: the height the painter measured when it laid the box out
// (when above 0), else an estimate from the text: characters per line
// c = max(line_width / (font_size * 0.6), 1), each piece between line breaks takes
// max(ceil(chars / c), 1) lines, and each line is 1.2 * font_size high (one line for no text).
[[nodiscard]] float text_box_height(const elements::TextBox& box);

}  // namespace interaction
