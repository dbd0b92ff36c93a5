// The floor of a cold start: the smallest program of this stack that opens a window and
// presents one frame (GLFW, an OpenGL 3.3 core context, Dear ImGui with its default font and
// one window drawn). Right after the first buffer swap it writes "first frame presented" to the
// file named by its argument (standard output without one), as the program writes its log, and
// then waits until the window is closed; main_startup_bench times it beside the real program in
// the same run.
//   main_startup_floor [log file]

#include <cstdio>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

int main(int argc, char** argv) {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1280, 800, "startup floor", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    bool first = true;
    while (!glfwWindowShouldClose(window)) {
        if (first) glfwPollEvents();
        else glfwWaitEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("floor");
        ImGui::TextUnformatted("one frame");
        ImGui::End();
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (first) {
            FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
            if (out != nullptr) {
                std::fputs("first frame presented\n", out);
                if (out == stdout) std::fflush(out);
                else std::fclose(out);
            }
            first = false;
        }
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
