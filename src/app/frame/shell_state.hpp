#pragma once
// The App's shell group: the title last sent to the window, the close-while-saving hold, the
// main window's disabled state under open dialogs, and the layout of the panels.

#include <optional>
#include <string>

#include "app/frame/close_guard.hpp"
#include "app/frame/panel_layout.hpp"

namespace app {

struct ShellState {
    std::optional<std::string> window_title;  // none before the first title
    bool debug_title = false;                 // started with --debug
    // Started with --locked to show one diagnostic: nothing is deleted from its capture strip.
    bool locked_window = false;
    CloseGuardState close_guard;
    // A dialog is open: the main window's own content (toolbar, canvas) takes no input.
    bool main_window_disabled = false;
    PanelLayout panels;
    // The main window's minimum width in points as last set (the toolbar's full row, or the
    // restart state's); 0 while unknown.
    float min_window_width = 0.0f;
};

}  // namespace app
