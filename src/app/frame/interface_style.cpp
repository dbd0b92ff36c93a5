/*
 * Forces window and popup backgrounds to full alpha, keeping their colours.
 */
#include "app/frame/interface_style.hpp"

#include <imgui.h>

namespace app {

void apply_interface_style(ImGuiStyle& style) {
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
}

}  // namespace app
