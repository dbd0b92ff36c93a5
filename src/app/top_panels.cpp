// Step 16, the top panels: the main toolbar. The announcement and update bars join it with
// their subsystems.

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/toolbar_host.hpp"
#include "ui/toolbar/main_toolbar.hpp"

namespace app {

void App::run_top_panels(Frame& f) {
    // Frames run without the toolkit (tests of the frame order) have nothing to lay out.
    if (ImGui::GetCurrentContext() == nullptr || !GImGui->WithinFrameScope) return;
    AppToolbarHost host(*this, f);
    ui::toolbar::toolbar_panel(host);
    // The canvas starts below the toolbar's panel.
    shell.panels.take_top(toolbar.panel_bottom - shell.panels.remaining().min.y);
}

}  // namespace app
