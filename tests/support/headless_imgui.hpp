#pragma once
// A GUI context without a window or a renderer: the font atlas is built on the CPU, the display
// size is set, and input is fed through io. Frames run NewFrame ... Render, so windows, focus
// and draw lists behave as in the program.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <functional>

namespace test_support {

class HeadlessImGui {
public:
    explicit HeadlessImGui(ImVec2 display = {1200, 800}) {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        // The key map of the GLFW backend: KeysDown is indexed by GLFW key codes.
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
        io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
        io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(ctx_); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // One frame with `body` between NewFrame and Render.
    void frame(const std::function<void()>& body) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }

    static void key(int glfw_key, bool down) { ImGui::GetIO().KeysDown[glfw_key] = down; }
    static void mouse(ImVec2 pos, bool down) {
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
    }
    // A click at `pos`: one frame pressed, one released.
    void click(ImVec2 pos, const std::function<void()>& body) {
        mouse(pos, true);
        frame(body);
        mouse(pos, false);
        frame(body);
    }

    [[nodiscard]] ImGuiContext* context() const { return ctx_; }

private:
    ImGuiContext* ctx_;
};

}  // namespace test_support
