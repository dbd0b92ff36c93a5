// The toolbar's window rules on a real window under a private X server (1920 × 1080, no window
// manager): after the first sizing a window narrower than the full toolbar is widened once and
// centred in the monitor's work area.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "support/private_display.hpp"

namespace app {
namespace {

TEST(AppToolbarWindow, FirstSizingWidensAndCentresTheWindowOnce) {
    if (!test_support::use_private_display() || glfwInit() == 0) GTEST_SKIP() << "no display";
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(700, 600, "app toolbar", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    ImGui_ImplOpenGL3_Init("#version 330");
    i18n::messages::set_locale("en");
    {
        App app{AppInputs{}};
        app.toolbar.fit_toolbar_once = true;
        for (uint64_t i = 0; i < 6; ++i) {
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            FrameContext ctx(window, Clock::now(), 0.016, i, false);
            app.update(ctx);
            ImGui::Render();
            glfwWaitEventsTimeout(0.05);
        }
        EXPECT_FALSE(app.toolbar.fit_toolbar_once);
        int w = 0, h = 0, x = 0, y = 0;
        glfwGetWindowSize(window, &w, &h);
        glfwGetWindowPos(window, &x, &y);
        // 30-point icons on a 1920-pixel monitor: the full row 8 + 23 × 40 + 74, the spacing 8,
        // the lock 38, the margins 16 and 24 more: 1088.
        EXPECT_EQ(w, 1088);
        EXPECT_EQ(h, 600);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        glfwGetMonitorWorkarea(glfwGetPrimaryMonitor(), &wx, &wy, &ww, &wh);
        EXPECT_EQ(x, wx + (ww - 1088) / 2);
        EXPECT_EQ(y, wy + (wh - 600) / 2);
        EXPECT_GT(app.toolbar.min_width_sent, 500.0f);
        app.toolbar.context.icons.clear();  // textures go while the GL context is current
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
}

}  // namespace
}  // namespace app
