#pragma once
// The main toolbar: the single row of icon buttons along the top of the main window. Each frame
// it works out which parts are enabled and how far the row folds, lays out the groups, carries
// out the requests the buttons recorded, adds the read-only lock at the right end and keeps the
// window wide enough for the row.

#include "ui/toolbar/toolbar_host.hpp"

namespace ui::toolbar {

struct ToolbarWidths {
    float narrowest = 0.0f;  // every group folded
    float full = 0.0f;       // nothing folded
};

// The top panel of the main window holding the toolbar row. Needs an ImGui frame.
void toolbar_panel(ToolbarHost& host);

// The body of the panel's row: main_toolbar, the lock toggle, the window-width rules.
void toolbar_row(ToolbarHost& host);

// The groups row and the execution of its requests; returns the row's two widths.
ToolbarWidths main_toolbar(ToolbarHost& host);

}  // namespace ui::toolbar
