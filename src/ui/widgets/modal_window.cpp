#include "ui/widgets/modal_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <string_view>

namespace app {

namespace {

constexpr const char* kInputLayerName = "##modal-input-layer";

// Whether `w` is a modal window of show_modal_window.
bool is_modal(const ImGuiWindow* w) { return std::string_view(w->Name).find("###modal-") != std::string_view::npos; }

// Whether a window other than a modal shows in front of `layer`: a dialog that took the keyboard
// while the modal was up (a form it showed again asked for it) came to the front.
bool covered(ImGuiWindow* layer) {
    const ImVector<ImGuiWindow*>& windows = GImGui->Windows;
    for (int i = ImGui::FindWindowDisplayIndex(layer) + 1; i < windows.Size; ++i) {
        const ImGuiWindow* w = windows[i];
        if (!w->Active || w->ParentWindow != nullptr) continue;
        if ((w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0) continue;
        if (!is_modal(w)) return true;
    }
    return false;
}

// The layer under `modal` that takes the pointer: declared after the modal (whose next-window
// settings the caller may have given), brought to the front when it appears or when a window
// came in front of it, and the modal kept in front of it. A click on the layer, or another
// window taking the keyboard, gives the keyboard back to the modal. Several modals in one frame
// share the layer.
void hold_input_under(ImGuiWindow* modal) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(kInputLayerName, nullptr, kFlags);
    ImGui::PopStyleVar();
    ImGuiWindow* layer = ImGui::GetCurrentWindow();
    const bool appearing = ImGui::IsWindowAppearing();
    const bool clicked = ImGui::IsWindowFocused();
    ImGui::End();
    const bool behind = covered(layer);
    if (appearing || behind) ImGui::BringWindowToDisplayFront(layer);
    if (ImGui::FindWindowDisplayIndex(modal) < ImGui::FindWindowDisplayIndex(layer)) {
        ImGui::BringWindowToDisplayFront(modal);
    }
    if (clicked || behind) ImGui::FocusWindow(modal);
}

}  // namespace

void show_modal_window(std::string_view id, std::string_view title, const std::function<void()>& content) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, ImGuiCond_Always,
                            {0.5f, 0.5f});
    const std::string name = fmt::format("{}###modal-{}", title, id);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(name.c_str(), nullptr, kFlags)) content();
    ImGuiWindow* modal = ImGui::GetCurrentWindow();
    ImGui::End();
    hold_input_under(modal);
}

bool modal_window_shown() {
    if (ImGui::GetCurrentContext() == nullptr) return false;
    const ImGuiWindow* layer = ImGui::FindWindowByName(kInputLayerName);
    return layer != nullptr && layer->Active;
}

}  // namespace app
