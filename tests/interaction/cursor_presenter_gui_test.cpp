// The canvas's cursor on a real window of a private X server: the crosshair is the window
// system's own standard cursor, held against the GUI backend's per-frame cursor update while the
// canvas wants it; the toolkit's shapes go back through the toolkit.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include "interaction/imgui_input_adapter.hpp"
#include "support/private_display.hpp"

namespace interaction {
namespace {

TEST(CursorPresenter, CrosshairIsTheWindowSystemsStandardCursor) {
    if (!test_support::use_private_display() || glfwInit() == 0) GTEST_SKIP() << "no display";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(200, 200, "cursor", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ImGui::CreateContext();
    const ImGuiIO& io = ImGui::GetIO();
    auto backend_may_change_cursor = [&] { return (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) == 0; };
    {
        imgui_input::CursorPresenter cursor;
        cursor.apply(CursorShape::Crosshair, window);
        EXPECT_FALSE(backend_may_change_cursor());

        cursor.apply(CursorShape::Move, window);
        EXPECT_TRUE(backend_may_change_cursor());
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeAll);

        cursor.apply(CursorShape::Crosshair, window);
        cursor.apply(std::nullopt, window);  // the pointer left the canvas
        EXPECT_TRUE(backend_may_change_cursor());

        // Without a window the toolkit's arrow stands in.
        cursor.apply(CursorShape::Crosshair, nullptr);
        EXPECT_TRUE(backend_may_change_cursor());
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    }
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
}

}  // namespace
}  // namespace interaction
