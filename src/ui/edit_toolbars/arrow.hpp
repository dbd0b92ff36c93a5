#pragma once
// The floating toolbar of the selected arrow: colour (swatches and picker) and thickness.

#include <cstddef>

#include "canvas/geometry.hpp"
#include "interaction/canvas_state.hpp"
#include "ui/edit_toolbars/shared.hpp"

namespace ui::arrow_edit_toolbar {

// Top-left corner: above the arrow's top-left end, 44 points up, not above the window.
[[nodiscard]] canvas::Vec2 position(const elements::Arrow& a, const canvas::CanvasTransform& view);

// Applies one frame of the controls to arrow `index`: a colour recolours it and becomes the
// default arrow colour; a thickness change (5 … 100) goes to the arrow and to the size for new
// arrows. Returns the frame's result (hovered left false).
ToolbarResult apply(interaction::CanvasState& c, size_t index, const ColorInput& color, const StepperInput& thickness);

// Shows the toolbar while an arrow is selected; nothing (a default result) otherwise.
ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view);

}  // namespace ui::arrow_edit_toolbar
