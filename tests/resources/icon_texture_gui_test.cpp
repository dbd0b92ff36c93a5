// The texture part of the icon cache against a real OpenGL context (needs a display).

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "resources/icon_texture.hpp"
#include "support/gl_window.hpp"

namespace {

class GlContext : public ::testing::Test {
protected:
    // open() returns a reason when there is no usable window, and the test is then skipped rather
    // than failed.
    void SetUp() override {
        if (auto why = gl_.open(64, 64, "icon test")) GTEST_SKIP() << *why;
        ctx_ = gl_.context();
    }
    // A texture must be bound before its size can be queried. The binding is reset afterwards so
    // that nothing stays bound for later calls.
    static GLint level_size(GLuint tex, GLenum which) {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
        glBindTexture(GL_TEXTURE_2D, 0);
        return v;
    }

    test_support::GlWindow gl_;
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(GlContext, UploadsIconsAtTheirSizesAndFreesThemWithTheLastHandle) {
    resources::IconTextureCache cache;
    const auto* logo = resources::icon_texture(*ctx_, cache, "logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(level_size(logo->texture.gl_id(), GL_TEXTURE_WIDTH), 160);
    EXPECT_EQ(level_size(logo->texture.gl_id(), GL_TEXTURE_HEIGHT), 160);

    // At a framebuffer scale of 1.5 the SVG is drawn at 60 * 1.5 = 90 pixels. The PNG above keeps
    // its own 160.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.5f, 1.5f);
    const auto* cloud = resources::icon_texture(*ctx_, cache, "cloud.svg");
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(level_size(cloud->texture.gl_id(), GL_TEXTURE_WIDTH), 90);
    EXPECT_EQ(level_size(cloud->texture.gl_id(), GL_TEXTURE_HEIGHT), 90);
    EXPECT_EQ(cloud->texture.name(), "toolbar_cloud.svg");

    EXPECT_EQ(resources::icon_texture(*ctx_, cache, "missing.svg"), nullptr);
    EXPECT_EQ(resources::icon_texture(*ctx_, cache, "missing.svg"), nullptr);
    EXPECT_EQ(cache.size(), 2u);

    // The id is copied out first because clear() destroys the entry that cloud points to. The GL
    // context is still open here, so glIsTexture can confirm the deletion.
    const GLuint id = cloud->texture.gl_id();
    EXPECT_EQ(glIsTexture(id), GL_TRUE);
    cache.clear();
    EXPECT_EQ(glIsTexture(id), GL_FALSE);
}

}  // namespace
