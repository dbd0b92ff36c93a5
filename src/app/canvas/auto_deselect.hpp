#pragma once
// A selected arrow, circle, text box or pressure-waveform overlay is let go by itself after 2
// seconds without use, so its floating toolbar does not linger over the trace; at once when the
// pointer goes up to the top panels. The pointer resting on a floating window (the toolbar
// itself) or a toolbar change keeps the selection. Plain state over the canvas input and the
// frame's time step; the App runs it after the overlays and deselects when told.

#include <optional>

#include "interaction/active_tool.hpp"
#include "interaction/canvas_input_state.hpp"

namespace app {

inline constexpr double kIdleSelectionSeconds = 2.0;

// Where the pointer is in this frame, as far as the rule cares.
enum class PointerPlace {
    OutsideWindow,   // counts as idle
    OverTopPanels,   // in the window, above the canvas's top edge: deselect at once
    OverFloating,    // over a floating area or window (an edit toolbar, a dialog): not idle
    OverCanvas,      // over the canvas or the bottom bar: idle
};

struct AutoDeselect {
    bool deselect = false;
    std::optional<double> repaint_after;  // seconds until the selection would time out
};

// One frame, after the edit toolbars ran. `in.idle_selection_time` carries the time between
// frames; a toolbar change (which sets `in.toolbar_changed`) keeps the selection until the
// selection itself changes.
[[nodiscard]] AutoDeselect auto_deselect_step(interaction::CanvasInputState& in, interaction::ActiveTool tool,
                                              PointerPlace pointer, double delta);

}  // namespace app
