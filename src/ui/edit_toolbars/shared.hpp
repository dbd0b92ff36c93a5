#pragma once
// What the floating edit toolbars of arrows, circles and text boxes share: where they float,
// their identity, the row of preset colour swatches, and the form of one frame's result.
//
// Each toolbar is split in two: a pure part that applies one frame of user actions to the
// canvas state (tested without a window), and a thin part that draws the controls with the GUI
// toolkit and collects those actions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/geometry.hpp"
#include "util/rgba8.hpp"

namespace ui {

// The eight preset colours of the swatch row, in order.
inline constexpr std::array<util::Rgba8, 8> kPresetColors{{
    {255, 255, 255, 255},
    {255, 255, 0, 255},
    {255, 0, 0, 255},
    {0, 255, 0, 255},
    {0, 255, 255, 255},
    {255, 128, 0, 255},
    {255, 0, 255, 255},
    {128, 128, 255, 255},
}};

// The toolbar's top-left on the screen: the anchor (a drawing point) through the canvas
// transform, `rise` screen points higher, but not above y 0.
[[nodiscard]] canvas::Vec2 toolbar_position(canvas::Vec2 anchor, float rise, const canvas::CanvasTransform& view);

// The toolbar's top-left moved as little as needed for an area of `size` to lie inside a window
// of `window` size, so that its controls can be reached; an area larger than the window keeps
// its top-left corner in the window.
[[nodiscard]] canvas::Vec2 keep_inside_window(canvas::Vec2 pos, canvas::Vec2 size, canvas::Vec2 window);

// The area's identity: its name, the element's index and the selection generation, so that a
// new selection (even of the same element) shows a new area.
[[nodiscard]] std::string toolbar_id(std::string_view name, size_t index, uint32_t selection_generation);

// A thickness-like value with "-", a drag value and "+": the working value starts as the shown
// one; "-" and "+" step from the shown value within the range, the drag value sets it.
struct StepperInput {
    bool minus = false;
    bool plus = false;
    std::optional<double> dragged;  // the drag value reported a change to this value
};
struct StepperRange {
    double min;
    double max;
    double step;
};
// The new value when the stepper changed something this frame: the working value clamped to
// the range; none when nothing changed. `epsilon` is the smallest difference that counts.
[[nodiscard]] std::optional<double> stepper_change(double shown, const StepperInput& in, StepperRange range,
                                                   double epsilon = 0.0);

// One frame of the colour controls: a swatch clicked, the picker changed (applied in this order,
// each on its own).
struct ColorInput {
    std::optional<util::Rgba8> swatch;
    std::optional<util::Rgba8> picked;
};

// What a toolbar tells the frame loop: whether the pointer is over it, and whether the settings
// file must be written (a colour was chosen). The frame writes it off the UI thread.
struct ToolbarResult {
    bool hovered = false;
    bool save_settings = false;
};

// GUI toolkit helpers of the toolbars (inside an area being built).
// Draws the swatch row and returns the colour clicked this frame.
[[nodiscard]] std::optional<util::Rgba8> edit_toolbar_palette(util::Rgba8 current);
// The toolkit's colour-edit button; the new colour when the picker changed it.
[[nodiscard]] std::optional<util::Rgba8> color_edit_button(const char* id, util::Rgba8 current);
// A vertical separator in the row, with 6 points of spacing.
void row_separator();
// Opens the floating area at `pos` with the given identity, kept inside the main window by
// the size it had in the last frame; returns false when it is hidden.
bool begin_toolbar_area(const std::string& id, canvas::Vec2 pos);
// Whether the pointer lies over the area; closes it.
bool end_toolbar_area();

}  // namespace ui
