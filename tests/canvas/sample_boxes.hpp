/*
 * Builds text boxes and spans with fixed colour and family, so that a test spells out just the
 * text, sizes and spans it depends on.
 */
#pragma once
// Text boxes for the layout and painting tests.

#include <optional>
#include <string>
#include <vector>

#include "elements/text_box.hpp"

namespace canvas::testing {

inline elements::TextBox box_with(std::string text, uint16_t size = 20, int32_t line_width = 1000,
                                  std::vector<elements::TextSpan> spans = {}) {
    elements::TextBox b;
    b.text = std::move(text);
    b.font_size = size;
    b.line_width = line_width;
    b.font_color = {10, 20, 30, 255};
    b.font_family = elements::FontFamily::LiberationSans;
    b.spans = std::move(spans);
    return b;
}

// Sets no start: layout begins a span where the previous one ended.
inline elements::TextSpan span_to(uint32_t end) {
    elements::TextSpan s;
    s.end = end;
    return s;
}

}  // namespace canvas::testing
