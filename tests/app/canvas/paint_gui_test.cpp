// The application's canvas painting with a real window: frames paint the drawing under the
// windows and record where the marks went, first in the interface font and then with the faces
// a worker baked. Needs a display.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>

#include "app/app.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/drawn_text.hpp"
#include "support/gl_window.hpp"

namespace app {
namespace {

// The internal format of a texture's first level.
GLint texture_format(uint32_t texture) {
    GLint previous = 0, format = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return format;
}

class AppCanvasGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = gl_.open(800, 600, "app canvas test")) GTEST_SKIP() << *why;
        window_ = gl_.window();
        ctx_ = gl_.context();
        ASSERT_TRUE(gl_.start_backends());
        ASSERT_TRUE(ImGui_ImplOpenGL3_CreateDeviceObjects());
        settings::store().replace(settings::Settings::defaults());
        settings::update([](settings::Settings& s) { s.user_name = "Oficina"; });
    }
    void TearDown() override {
        settings::store().replace(settings::Settings::defaults());
        handler_.reset();  // its textures go while the GL context exists
    }

    test_support::GlWindow gl_;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<FrameHandler> handler_;
};

// The factory bakes no canvas face on the UI thread: the first frames paint the drawing with the
// interface font, and once the worker's faces are in, the canvas text comes from their atlas,
// which holds the faces the drawing uses and gains more when text needs them.
TEST_F(AppCanvasGui, FactoryPaintsAtOnceAndTheFacesInUseTakeOver) {
    auto made = app_factory()(CreationContext{window_, ctx_, "", ""}, AppInputs{});
    ASSERT_TRUE(made) << made.error();
    handler_ = std::move(*made);
    auto& app = static_cast<App&>(*handler_);
    // As the window host does after the factory: the application installed its own fonts.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ASSERT_TRUE(ImGui_ImplOpenGL3_CreateFontsTexture());
    // Past the start-up splash and language prompt, so that frames reach the canvas.
    app.startup.splash_active = false;
    app.startup.language_prompt.open = false;
    const ImFontAtlas& interface_atlas = *ImGui::GetIO().Fonts;
    EXPECT_EQ(interface_atlas.Fonts.Size, 2) << "only the interface fonts are in the toolkit's atlas";
    ASSERT_TRUE(app.canvas_paint.ready);
    EXPECT_EQ(app.canvas.text_metrics, &app.canvas_paint.faces);
    EXPECT_EQ(app.canvas_paint.faces.font(canvas::kLabelFace), interface_atlas.Fonts[0]);

    app.canvas.drawing_state.arrows.push_back(test_support::arrow(100, 100, 300, 100));
    uint64_t frame_index = 0;
    auto frame = [&] {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        FrameContext ctx(window_, Clock::now(), 0.016, frame_index++, false);
        app.update(ctx);
        ImGui::Render();
    };
    // Whether a command of the background layer (the canvas) draws with `texture`.
    auto canvas_uses = [](ImTextureID texture) {
        const ImDrawList* background = ImGui::GetBackgroundDrawList();
        return std::ranges::any_of(background->CmdBuffer,
                                   [&](const ImDrawCmd& cmd) { return cmd.TextureId == texture && cmd.ElemCount > 0; });
    };
    auto expect_marks_painted = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GT(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
        EXPECT_TRUE(app.canvas.painted_rects.app_logo);
        ASSERT_TRUE(app.canvas.painted_rects.user_name_stamp);
        EXPECT_GT(app.canvas.painted_rects.user_name_stamp->min.x, 400.0f);
    };

    for (int i = 0; i < 2; ++i) frame();
    expect_marks_painted("with the interface font");

    test_support::wait_until([&] {
        frame();
        return app.fonts.face_atlas.has_value();
    });
    ASSERT_TRUE(app.fonts.face_atlas) << "the faces never arrived";
    const ImFontAtlas* face_atlas = app.fonts.face_atlas->atlas.get();
    EXPECT_EQ(app.canvas.text_metrics, &app.canvas_paint.faces);
    EXPECT_EQ(app.canvas_paint.faces.font(canvas::kLabelFace)->ContainerAtlas, face_atlas);
    EXPECT_EQ(interface_atlas.Fonts.Size, 2);
    // Only what the drawing uses is baked, one byte per pixel.
    EXPECT_EQ(app.fonts.face("CaveatBrush"), nullptr);
    EXPECT_EQ(app.fonts.face("ComicNeue"), nullptr);
    ASSERT_TRUE(app.fonts.face_texture);
    EXPECT_EQ(texture_format(app.fonts.face_texture->gl_id()), GL_R8);

    frame();
    expect_marks_painted("with the embedded faces");
    ASSERT_NE(face_atlas->TexID, ImTextureID{});
    EXPECT_TRUE(canvas_uses(face_atlas->TexID)) << "the stamp's glyphs are drawn from the faces' own texture";

    // A text box in a face not baked yet draws in a fallback at first, asks for its face, and
    // draws in it once a new atlas is in.
    app.canvas.drawing_state.text_boxes.push_back(
        test_support::text_box("Valve", 120, 200, elements::FontFamily::Handwriting, 40, {10, 20, 30, 255}));
    test_support::wait_until([&] {
        frame();
        return app.fonts.face("CaveatBrush") != nullptr;
    });
    ImFont* caveat = app.fonts.face("CaveatBrush");
    ASSERT_NE(caveat, nullptr) << "the text box's face was never baked";
    EXPECT_EQ(app.canvas_paint.faces.font({elements::FontFamily::Handwriting, false, false}), caveat);
    EXPECT_NE(app.fonts.face("DejaVuSans"), nullptr) << "the faces baked before stay";
    EXPECT_EQ(app.fonts.face("ComicNeue"), nullptr);
    frame();
    EXPECT_EQ(test_support::drawn_glyphs(*ImGui::GetBackgroundDrawList(), *caveat, "Valve").size(), 1u)
        << "the text box's letters are the new face's glyphs";
    EXPECT_TRUE(canvas_uses(caveat->ContainerAtlas->TexID));
}

}  // namespace
}  // namespace app
