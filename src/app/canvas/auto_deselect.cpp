/*
 * Decides in each frame whether an idle selection is dropped, counting idle seconds in the canvas
 * input. The checks run in order of priority: a toolbar change beats the pointer's place.
 */
#include "app/canvas/auto_deselect.hpp"

namespace app {

namespace {

bool times_out(interaction::ActiveTool t) {
    using interaction::ActiveTool;
    return t == ActiveTool::ArrowSelected || t == ActiveTool::TextBoxSelected || t == ActiveTool::CircleSelected ||
           t == ActiveTool::OverlaySelected;
}

}  // namespace

AutoDeselect auto_deselect_step(interaction::CanvasInputState& in, interaction::ActiveTool tool, PointerPlace pointer,
                                double delta) {
    if (!times_out(tool) || in.toolbar_changed) {
        in.idle_selection_time = 0.0;
        return {};
    }
    if (pointer == PointerPlace::OverTopPanels) return {true, std::nullopt};
    if (pointer == PointerPlace::OverFloating) {
        in.idle_selection_time = 0.0;
        return {};
    }
    // A negative or NaN step adds nothing.
    in.idle_selection_time += delta > 0.0 ? delta : 0.0;
    if (in.idle_selection_time >= kIdleSelectionSeconds) return {true, std::nullopt};
    // After 0.5 idle seconds this asks for a repaint in 1.5.
    return {false, kIdleSelectionSeconds - in.idle_selection_time};
}

}  // namespace app
