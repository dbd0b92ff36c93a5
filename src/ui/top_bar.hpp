#pragma once
// A full-width strip below the main toolbar (announcement and update bars): a borderless
// panel at a given height, filled with one colour, sized to its content.

#include <functional>

#include "imgui.h"

namespace ui {

// Draws the panel `id` at `top`, runs `body` inside it and returns the panel's bottom edge.
float top_bar(const char* id, float top, ImU32 fill, const std::function<void()>& body);

}  // namespace ui
