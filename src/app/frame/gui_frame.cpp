/*
 * Reports whether ImGui has a current context with a frame open.
 */
#include "app/frame/gui_frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace app {

bool in_gui_frame() { return ImGui::GetCurrentContext() != nullptr && GImGui->WithinFrameScope; }

}  // namespace app
