// The application's canvas painting with a real window: the factory loads the canvas fonts into
// the atlas, and a frame paints the drawing under the windows and records where the marks went.
// Needs a display.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>

#include "app/app.hpp"
#include "settings/store.hpp"

namespace app {
namespace {

class AppCanvasGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (glfwInit() == 0) GTEST_SKIP() << "no display";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(800, 600, "app canvas test", nullptr, nullptr);
        if (window_ == nullptr) {
            glfwTerminate();
            GTEST_SKIP() << "no OpenGL 3.3 context";
        }
        glfwMakeContextCurrent(window_);
        ctx_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplGlfw_InitForOpenGL(window_, false));
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        ASSERT_TRUE(ImGui_ImplOpenGL3_CreateDeviceObjects());
        settings::store().replace(settings::Settings::defaults());
        settings::update([](settings::Settings& s) { s.user_name = "Oficina"; });
    }
    void TearDown() override {
        settings::store().replace(settings::Settings::defaults());
        handler_.reset();
        if (ctx_ != nullptr) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext(ctx_);
        }
        if (window_ != nullptr) {
            glfwDestroyWindow(window_);
            glfwTerminate();
        }
    }

    GLFWwindow* window_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<FrameHandler> handler_;
};

TEST_F(AppCanvasGui, FactoryLoadsTheCanvasFontsAndAFramePaintsTheMarks) {
    auto made = app_factory()(CreationContext{window_, ctx_, "", ""}, AppInputs{});
    ASSERT_TRUE(made) << made.error();
    handler_ = std::move(*made);
    auto& app = static_cast<App&>(*handler_);
    // Past the start-up splash and language prompt, so that frames reach the canvas.
    app.startup.splash_active = false;
    app.startup.language_prompt.open = false;
    ASSERT_TRUE(app.canvas_paint.ready);
    EXPECT_EQ(app.canvas.text_metrics, &app.canvas_paint.faces);
    // The interface keeps the atlas's first font; the canvas faces come after it.
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0], app.canvas_paint.faces.font(canvas::kLabelFace));

    elements::Arrow a;
    a.x1 = 100;
    a.y1 = 100;
    a.x2 = 300;
    a.y2 = 100;
    app.canvas.drawing_state.arrows.push_back(a);
    for (int i = 0; i < 2; ++i) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        FrameContext ctx(window_, Clock::now(), 0.016, static_cast<uint64_t>(i), false);
        app.update(ctx);
        ImGui::Render();
    }
    const ImDrawList* background = ImGui::GetBackgroundDrawList();
    EXPECT_GT(background->VtxBuffer.Size, 0);
    EXPECT_TRUE(app.canvas.painted_rects.app_logo);
    ASSERT_TRUE(app.canvas.painted_rects.user_name_stamp);
    EXPECT_GT(app.canvas.painted_rects.user_name_stamp->min.x, 400.0f);
}

}  // namespace
}  // namespace app
