#pragma once
// The floating toolbar of the selected circle: colour (swatches and picker) and line width.

#include <cstddef>

#include "canvas/geometry.hpp"
#include "interaction/canvas_state.hpp"
#include "ui/edit_toolbars/shared.hpp"

namespace ui::circle_edit_toolbar {

// Top-left corner: above the top-left corner of the circle's box, 44 points up, not above the
// window.
[[nodiscard]] canvas::Vec2 position(const elements::Circle& c, const canvas::CanvasTransform& view);

// Applies one frame of the controls to circle `index`: a colour recolours it and becomes the
// default circle colour; a width change (1 … 10, steps of 0.5) goes to the circle and to the
// width for new circles.
ToolbarResult apply(interaction::CanvasState& c, size_t index, const ColorInput& color, const StepperInput& width);

// Shows the toolbar while a circle is selected; nothing (a default result) otherwise.
ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view);

}  // namespace ui::circle_edit_toolbar
