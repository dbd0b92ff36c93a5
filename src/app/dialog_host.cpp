// Step 22, dialog hosting: every open dialog in its own window over the main window, in a fixed
// order, with a layer under them that keeps the main window from taking input. When the last
// dialog has closed, the main window gets the keyboard back.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.hpp"
#include "i18n/isolation_marks.hpp"
#include "i18n/messages.hpp"

namespace app {

namespace {

std::string title(std::string_view id) { return i18n::strip_isolation_marks(i18n::messages::tr(id)); }

}  // namespace

void App::host_dialogs(Frame& f) {
    const bool open_before = dialogs.any_open();
    if (open_before) block_main_window(dialogs.placements);

    if (dialogs.about.open) {
        const ui::about_dialog::AboutInfo info = ui::about_dialog::current_info();
        show_dialog_window({ui::about_dialog::kViewportId, title("about"), ui::about_dialog::kInnerSize},
                           f.input.screen, dialogs.placements, [&](DialogWindowFrame& w) {
                               ui::about_dialog::show_viewport(w, dialogs.about, info);
                           });
    }

    if (open_before && !dialogs.any_open()) {
        // The keyboard goes back to the main window: away from the closed dialog's window, and
        // the native window to the front when the window manager let another take it.
        ImGui::SetWindowFocus(nullptr);
        if (f.ctx.window() != nullptr) glfwFocusWindow(f.ctx.window());
    }
}

}  // namespace app
