#pragma once
// The overlay over the canvas while a diagnostic is being opened: a dark box with a spinner and
// "open-case-loading" in its centre.

#include "interaction/geometry.hpp"

namespace app {

// The floating area with its frame, centred on `canvas`; shown in every frame while loading.
void show_case_loading_overlay(const interaction::RectF& canvas);
// Its body: a child scope laid out top to bottom and centred, holding the content.
void open_case_loading_overlay();
// The spinner (28 points), 8 points of space and the label.
void open_case_loading_content();

}  // namespace app
