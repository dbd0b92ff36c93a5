#include "ui/top_bar.hpp"

#include <cfloat>

namespace ui {

float top_bar(const char* id, float top, ImU32 fill, const std::function<void()>& body) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({vp->WorkPos.x, top});
    ImGui::SetNextWindowSizeConstraints(ImVec2(vp->WorkSize.x, 20.0f), ImVec2(vp->WorkSize.x, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10.0f, 6.0f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    // A bar comes in when a feed answers, whatever the user is doing: appearing, it leaves the
    // keyboard where it is, so a field being typed into keeps the characters typed after it.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    body();
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    ImGui::End();
    return bottom;
}

}  // namespace ui
