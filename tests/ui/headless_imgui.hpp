#pragma once
// The shared headless ImGui context for dialog tests, with frames that run a dialog body inside
// one host window the way the application's dialog host does.

#include <imgui.h>

#include <functional>

#include "support/headless_imgui.hpp"

namespace ui_testing {

class HeadlessImGui {
public:
    // One frame with `body` inside the host window; returns the window's size after the frame.
    ImVec2 frame(const std::function<void()>& body) {
        ImVec2 size;
        imgui_.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Appearing);
            ImGui::SetNextWindowSize(ImVec2(500, 200), ImGuiCond_Appearing);
            ImGui::Begin("dialog host", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body();
            size = ImGui::GetWindowSize();
            ImGui::End();
        });
        return size;
    }

    // A character typed before the next frame.
    void type(char c) { ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(c)); }

private:
    test_support::HeadlessImGui imgui_{ImVec2(1280, 800)};
};

}  // namespace ui_testing
