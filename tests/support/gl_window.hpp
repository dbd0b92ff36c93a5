#pragma once
// A hidden window with an OpenGL 3.3 core context and a GUI context on it, driven by the
// toolkit's GLFW and OpenGL 3 backends: for tests that render real frames. Everything made is
// torn down in reverse order at the end, also when only part of it could be made.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <optional>
#include <string>

namespace test_support {

class GlWindow {
public:
    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow() {
        if (opengl_backend_) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
        if (ctx_ != nullptr) ImGui::DestroyContext(ctx_);
        if (window_ != nullptr) glfwDestroyWindow(window_);
        if (glfw_) glfwTerminate();
    }

    // Makes the window, makes its context current and creates the GUI context (no ini file).
    // Returns why that was not possible (no display, no OpenGL 3.3 context): the test skips.
    [[nodiscard]] std::optional<std::string> open(int width, int height, const char* title) {
        glfw_ = glfwInit() != 0;
        if (!glfw_) return "no display";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(width, height, title, nullptr, nullptr);
        if (window_ == nullptr) return "no OpenGL 3.3 context";
        glfwMakeContextCurrent(window_);
        ctx_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        return std::nullopt;
    }

    // Starts both backends (fonts added before this are in the first frame's atlas); false when
    // one fails.
    [[nodiscard]] bool start_backends() {
        glfw_backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
        opengl_backend_ = glfw_backend_ && ImGui_ImplOpenGL3_Init("#version 330 core");
        return opengl_backend_;
    }

    [[nodiscard]] GLFWwindow* window() const { return window_; }
    [[nodiscard]] ImGuiContext* context() const { return ctx_; }

private:
    bool glfw_ = false;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
    bool glfw_backend_ = false;
    bool opengl_backend_ = false;
};

}  // namespace test_support
