#pragma once
// Caret movement inside a text box, in characters. With `extend` (Shift held) the selection
// anchor is kept, or set to the old caret when there was none; without it the anchor is cleared.
// A caret left past the end of the text by an earlier state counts as being at the end.

#include "elements/text_box.hpp"

namespace elements::text_box {

// One character left; without `extend`, a selection collapses to its left end instead.
void caret_left(TextBox& box, bool extend);
// One character right; without `extend`, a selection collapses to its right end instead.
void caret_right(TextBox& box, bool extend);
// To the character after the last line break before the caret, or 0.
void caret_home(TextBox& box, bool extend);
// To the first line break at or after the caret, or the end of the text.
void caret_end(TextBox& box, bool extend);
// Anchor at 0, caret after the last character.
void select_all(TextBox& box);

}  // namespace elements::text_box
