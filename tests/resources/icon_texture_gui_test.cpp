// The texture part of the icon cache against a real OpenGL context (needs a display).

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "resources/icon_texture.hpp"

namespace {

class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        if (glfwInit() == 0) {
            GTEST_SKIP() << "no display";
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(64, 64, "icon test", nullptr, nullptr);
        if (window_ == nullptr) {
            glfwTerminate();
            GTEST_SKIP() << "no OpenGL 3.3 context";
        }
        glfwMakeContextCurrent(window_);
        ctx_ = ImGui::CreateContext();
    }
    void TearDown() override {
        if (ctx_ != nullptr) {
            ImGui::DestroyContext(ctx_);
        }
        if (window_ != nullptr) {
            glfwDestroyWindow(window_);
            glfwTerminate();
        }
    }
    static GLint level_size(GLuint tex, GLenum which) {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
        glBindTexture(GL_TEXTURE_2D, 0);
        return v;
    }

    GLFWwindow* window_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(GlContext, UploadsIconsAtTheirSizesAndFreesThemWithTheLastHandle) {
    resources::IconTextureCache cache;
    const auto* logo = resources::icon_texture(*ctx_, cache, "logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(level_size(logo->gl_id(), GL_TEXTURE_WIDTH), 160);
    EXPECT_EQ(level_size(logo->gl_id(), GL_TEXTURE_HEIGHT), 160);

    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.5f, 1.5f);
    const auto* cloud = resources::icon_texture(*ctx_, cache, "cloud.svg");
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(level_size(cloud->gl_id(), GL_TEXTURE_WIDTH), 90);
    EXPECT_EQ(level_size(cloud->gl_id(), GL_TEXTURE_HEIGHT), 90);
    EXPECT_EQ(cloud->name(), "toolbar_cloud.svg");

    EXPECT_EQ(resources::icon_texture(*ctx_, cache, "missing.svg"), nullptr);
    EXPECT_EQ(resources::icon_texture(*ctx_, cache, "missing.svg"), nullptr);
    EXPECT_EQ(cache.size(), 2u);

    const GLuint id = cloud->gl_id();
    EXPECT_EQ(glIsTexture(id), GL_TRUE);
    cache.clear();
    EXPECT_EQ(glIsTexture(id), GL_FALSE);
}

}  // namespace
