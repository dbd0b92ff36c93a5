/*
 * Joins icon and label into one text that is both the button's caption and its ImGui ID, so equal
 * buttons in one window need different ID scopes.
 */
#include "ui/widgets/buttons.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace ui {

std::string button_text(std::string_view icon, std::string_view label) { return fmt::format("{}  {}", icon, label); }

bool icon_button(std::string_view icon, std::string_view label) {
    return ImGui::Button(button_text(icon, label).c_str());
}

bool dialog_button_enabled(bool enabled, std::string_view icon, std::string_view label) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(button_text(icon, label).c_str());
    ImGui::EndDisabled();
    return clicked && enabled;
}

}  // namespace ui
