// The arrow and circle toolbars: the same eight controls over a colour and a width.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "ui/edit_toolbars/arrow.hpp"
#include "ui/edit_toolbars/circle.hpp"

namespace ui {

namespace {

// A colour chosen on the toolbar recolours the element and becomes the default of its kind.
template <class SetSetting>
bool apply_color(const ColorInput& in, std::optional<util::Rgba8>& element_color, SetSetting set_setting) {
    // The picker is handled after the swatch, so its colour wins if both arrive in one frame. Only
    // the settings in memory are updated here; the return value lets the caller ask for them to be
    // saved.
    bool changed = false;
    for (const auto& c : {in.swatch, in.picked}) {
        if (!c) continue;
        element_color = *c;
        settings::update([&](settings::Settings& s) { set_setting(s, *c); });
        changed = true;
    }
    return changed;
}

std::string label(std::string_view id) { return i18n::messages::tr_display(id); }

// Label, swatches, picker, separator, thickness label, "-", drag value, "+"; returns what the
// user did.
struct ShapeControls {
    // A default value stands for a frame without input, which show_shape_toolbar relies on when
    // the controls are not drawn.
    ColorInput color;
    StepperInput width;
};
// Only records the input and leaves the element alone; the shape's own apply makes the change
// afterwards.
ShapeControls shape_controls(util::Rgba8 color, double shown, bool integer) {
    ShapeControls out;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label("toolbar-color").c_str());
    ImGui::SameLine();
    out.color.swatch = edit_toolbar_palette(color);
    ImGui::SameLine();
    out.color.picked = color_edit_button("##color", color);
    row_separator();
    ImGui::TextUnformatted(label("toolbar-thickness").c_str());
    ImGui::SameLine();
    out.width.minus = ImGui::Button("-");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(60.0f);
    // Arrows use whole numbers from 5 to 100, circles fractions from 1 to 10. The drag edits a
    // local copy, and dragged is set only in a frame where ImGui reports a change.
    if (integer) {
        int v = static_cast<int>(shown);
        if (ImGui::DragInt("##width", &v, 1.0f, 5, 100)) out.width.dragged = v;
    } else {
        float v = static_cast<float>(shown);
        if (ImGui::DragFloat("##width", &v, 0.1f, 1.0f, 10.0f, "%.1f")) out.width.dragged = v;
    }
    ImGui::SameLine();
    out.width.plus = ImGui::Button("+");
    return out;
}

// One shape's toolbar area at `pos`: the controls while it is shown, then the frame's input
// handed to `apply`, and the hover of the area.
template <class Apply>
ToolbarResult show_shape_toolbar(const std::string& id, canvas::Vec2 pos, util::Rgba8 color, double shown,
                                 bool integer, Apply apply) {
    ShapeControls controls;
    // The area is ended whether or not the controls were drawn, and ending it supplies the hover
    // state.
    if (begin_toolbar_area(id, pos)) controls = shape_controls(color, shown, integer);
    const bool hovered = end_toolbar_area();
    // The controls above were drawn with the colour and width from before this input, so a change
    // appears on them in the next frame.
    ToolbarResult r = apply(controls.color, controls.width);
    r.hovered = hovered;
    return r;
}

}  // namespace

namespace arrow_edit_toolbar {

canvas::Vec2 position(const elements::Arrow& a, const canvas::CanvasTransform& view) {
    // The minimum is taken for each axis separately, so the anchor is the corner of the bounding
    // box and need not be an end of the arrow: ends (100, 20) and (40, 90) give (40, 20).
    const canvas::Vec2 anchor{static_cast<float>(std::min(a.x1, a.x2)), static_cast<float>(std::min(a.y1, a.y2))};
    return toolbar_position(anchor, 44.0f, view);
}

ToolbarResult apply(interaction::CanvasState& c, size_t index, const ColorInput& color, const StepperInput& thickness) {
    ToolbarResult r;
    if (index >= c.drawing_state.arrows.size()) return r;
    elements::Arrow& a = c.drawing_state.arrows[index];
    if (apply_color(color, a.color, [](settings::Settings& s, util::Rgba8 v) { s.default_arrow_color = v; })) {
        // Only a colour asks for the settings to be saved, as the thickness for new arrows is kept
        // in canvas_input.
        r.save_settings = true;
        c.canvas_input.toolbar_changed = true;
    }
    // An arrow without its own size starts from the size for new arrows and gets its own with the
    // first change.
    const double shown = a.size.value_or(c.canvas_input.arrow_size);
    if (const auto v = stepper_change(shown, thickness, {5.0, 100.0, 1.0})) {
        // Rounded to a whole number before narrowing, because the arrow stores an integer size.
        // Writing arrow_size too moves the thickness shown for other arrows that have no size of
        // their own.
        const auto size = static_cast<uint16_t>(std::lround(*v));
        a.size = size;
        c.canvas_input.arrow_size = size;
        c.canvas_input.toolbar_changed = true;
    }
    return r;
}

ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view) {
    const auto index = c.canvas_input.selected_arrow;
    // The selection is an index, so it is checked against the list before use; one past the end is
    // treated like no selection.
    if (!index || *index >= c.drawing_state.arrows.size()) return {};
    const elements::Arrow& a = c.drawing_state.arrows[*index];
    // An arrow without its own colour shows the current default, so a new default also changes
    // what its toolbar shows.
    const util::Rgba8 color = a.color.value_or(settings::get().default_arrow_color);
    const double shown = a.size.value_or(c.canvas_input.arrow_size);

    return show_shape_toolbar(toolbar_id("arrow_edit_toolbar", *index, c.canvas_input.selection_generation),
                              position(a, view), color, shown, true,
                              [&](const ColorInput& in, const StepperInput& thickness) {
        return apply(c, *index, in, thickness);
    });
}

}  // namespace arrow_edit_toolbar

namespace circle_edit_toolbar {

canvas::Vec2 position(const elements::Circle& c, const canvas::CanvasTransform& view) {
    // A negative width or height puts the box's corner on the other side of x or y: x = 100 with
    // width -30 gives 70. Adding as double keeps the sum from overflowing an int.
    const double x = static_cast<double>(c.x) + std::min(c.width, 0);
    const double y = static_cast<double>(c.y) + std::min(c.height, 0);
    return toolbar_position({static_cast<float>(x), static_cast<float>(y)}, 44.0f, view);
}

ToolbarResult apply(interaction::CanvasState& c, size_t index, const ColorInput& color, const StepperInput& width) {
    ToolbarResult r;
    if (index >= c.drawing_state.circles.size()) return r;
    elements::Circle& circle = c.drawing_state.circles[index];
    if (apply_color(color, circle.color, [](settings::Settings& s, util::Rgba8 v) { s.default_circle_color = v; })) {
        r.save_settings = true;
        c.canvas_input.toolbar_changed = true;
    }
    // Unlike an arrow's size, the width keeps its fraction: from 2.0, one press of "+" gives 2.5.
    const double shown = circle.stroke_width.value_or(c.canvas_input.circle_stroke_width);
    // A change counts when it exceeds single precision's machine epsilon.
    if (const auto v = stepper_change(static_cast<float>(shown), width, {1.0, 10.0, 0.5}, FLT_EPSILON)) {
        circle.stroke_width = static_cast<float>(*v);
        c.canvas_input.circle_stroke_width = static_cast<float>(*v);
        c.canvas_input.toolbar_changed = true;
    }
    return r;
}

ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view) {
    const auto index = c.canvas_input.selected_circle;
    if (!index || *index >= c.drawing_state.circles.size()) return {};
    const elements::Circle& circle = c.drawing_state.circles[*index];
    const util::Rgba8 color = circle.color.value_or(settings::get().default_circle_color);
    const double shown = circle.stroke_width.value_or(c.canvas_input.circle_stroke_width);

    // The false selects the fractional drag field, which moves by 0.1 and shows one decimal, while
    // the buttons step by 0.5.
    return show_shape_toolbar(toolbar_id("circle_edit_toolbar", *index, c.canvas_input.selection_generation),
                              position(circle, view), color, shown, false,
                              [&](const ColorInput& in, const StepperInput& width) {
        // Runs before show returns, so the captured references are still valid; apply checks the
        // index again for itself.
        return apply(c, *index, in, width);
    });
}

}  // namespace circle_edit_toolbar

}  // namespace ui
