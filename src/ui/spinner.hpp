#pragma once
// A busy indicator: an arc turning once a second. While one is drawn, the next frame is asked
// for, so it keeps turning without input.

namespace ui {

// Draws a spinner of `size` points (the line height when 0) at the cursor, as one item.
void spinner(float size = 0.0f);

}  // namespace ui
