#pragma once
// Carrying out the toolbar's requests, once per frame after the row has been laid out, and
// leaving the active canvas tool.

#include "interaction/canvas_state.hpp"
#include "ui/toolbar/toolbar_actions.hpp"
#include "ui/toolbar/toolbar_host.hpp"

namespace ui::toolbar {

// Performs every set flag of `actions`, in this order: default vertical markers, vertical
// marker, default horizontal markers, horizontal marker, primary and intermediate reluctor-wheel
// markers, undo, redo, remove element, save screen, save case, open case, view diagnostics, new
// case, record, arrow, text, circle, settings, overlays, engine animation, valve timing, About,
// clear. A selected element is let go first unless only the case browser, the new case or the
// recording was asked for.
void execute_actions(ToolbarHost& host, const ToolbarActions& actions);

// Leaves the active tool: the selected arrow, text box or circle is let go; a text box being
// edited stops editing (and is removed when it is empty). The tool becomes None, the status line
// is emptied and the selection counter moves on.
void reset_tool(interaction::CanvasState& canvas);

}  // namespace ui::toolbar
