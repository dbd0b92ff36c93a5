#include "ui/widgets/modal_window.hpp"

#include <imgui.h>

#include <fmt/format.h>

namespace app {

void show_modal_window(std::string_view id, std::string_view title, const std::function<void()>& content) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, ImGuiCond_Always,
                            {0.5f, 0.5f});
    const std::string name = fmt::format("{}###modal-{}", title, id);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(name.c_str(), nullptr, kFlags)) content();
    ImGui::End();
}

}  // namespace app
