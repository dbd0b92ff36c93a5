#pragma once
// Small builders for drawing elements in tests: only the fields a hit or geometry test looks at.

#include <cstdint>

#include "elements/arrow_circle.hpp"
#include "elements/markers.hpp"
#include "elements/text_box.hpp"

namespace test_support {

inline elements::Marker marker(int32_t coordinate, elements::Orientation o = elements::Orientation::Vertical,
                               int32_t degrees = 0) {
    elements::Marker m;
    m.coordinate = coordinate;
    m.orientation = o;
    m.degrees = degrees;
    return m;
}

inline elements::Arrow arrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    elements::Arrow a;
    a.x1 = x1;
    a.y1 = y1;
    a.x2 = x2;
    a.y2 = y2;
    return a;
}

inline elements::Circle circle(int32_t x, int32_t y, int32_t w, int32_t h) {
    elements::Circle c;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    return c;
}

// A box of one run of `text` at (x, y), 400 wide, in `family` at `size` and opaque `color`.
inline elements::TextBox text_box(std::string text, int32_t x, int32_t y, elements::FontFamily family,
                                  uint16_t size, util::Rgba8 color) {
    elements::TextBox b;
    b.text = std::move(text);
    b.x = x;
    b.y = y;
    b.line_width = 400;
    b.font_size = size;
    b.font_color = color;
    b.font_family = family;
    return b;
}

}  // namespace test_support
