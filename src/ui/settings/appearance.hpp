#pragma once
// The colour rows of the Appearance section: the toolkit's RGB colour button on an 8-bit
// colour; an edit always leaves the colour opaque.

#include <array>

#include "util/rgba8.hpp"

namespace ui::settings_appearance {

// The colour as the button edits it: each of red, green and blue divided by 255.
[[nodiscard]] std::array<float, 3> colour_floats(const util::Rgba8& c);
// An edited colour back into bytes: each float times 255, cut to its integer part and kept in
// 0 to 255; alpha 255.
[[nodiscard]] util::Rgba8 colour_from_floats(const std::array<float, 3>& f);

// One complete colour row with its label (already translated).
void colour_row(const char* label, util::Rgba8& colour);

}  // namespace ui::settings_appearance
