// Step 11, the window title: composed every frame from the open case, sent when it changed.

#include <GLFW/glfw3.h>

#include "app/app.hpp"
#include "app/frame/window_title.hpp"
#include "util/app_version.hpp"

namespace app {

void App::update_title(Frame& f) {
    const CurrentCase* open_case = case_state.current_case ? &*case_state.current_case : nullptr;
    std::string title = compose_window_title(
        {.version = util::kAppVersion, .debug = shell.debug_title, .open_case = open_case,
         .drawing_dirty = case_state.drawing_dirty},
        TitleTexts::current());
    if (shell.window_title == title) return;
    if (f.ctx.window() != nullptr) glfwSetWindowTitle(f.ctx.window(), title.c_str());
    shell.window_title = std::move(title);
}

}  // namespace app
