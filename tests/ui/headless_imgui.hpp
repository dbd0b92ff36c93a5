#pragma once
// An ImGui context without a renderer for dialog tests: the default font built into an atlas on
// the CPU, a fixed display size, input fed through io, and frames that run a dialog body inside
// one host window the way the application's dialog host does.

#include <imgui.h>

#include <functional>

namespace ui_testing {

class HeadlessImGui {
public:
    HeadlessImGui() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
    }
    ~HeadlessImGui() { ImGui::DestroyContext(ctx_); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // One frame with `body` inside the host window; returns the window's size after the frame.
    ImVec2 frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Appearing);
        ImGui::SetNextWindowSize(ImVec2(500, 200), ImGuiCond_Appearing);
        ImGui::Begin("dialog host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        body();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::End();
        ImGui::Render();
        return size;
    }

    // A character typed before the next frame.
    void type(char c) { ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(c)); }

private:
    ImGuiContext* ctx_ = nullptr;
};

}  // namespace ui_testing
