// Step 16, the top panels: the main toolbar. The announcement and update bars join it with
// their subsystems.

#include "app/app.hpp"
#include "app/gui_frame.hpp"
#include "app/toolbar_host.hpp"
#include "ui/toolbar/main_toolbar.hpp"

namespace app {

void App::run_top_panels(Frame& f) {
    if (!in_gui_frame()) return;
    AppToolbarHost host(*this, f);
    ui::toolbar::toolbar_panel(host);
    // The canvas starts below the toolbar's panel.
    shell.panels.take_top(toolbar.panel_bottom - shell.panels.remaining().min.y);
}

}  // namespace app
