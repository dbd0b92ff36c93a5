// End to end: the canvas painted through the GUI toolkit's OpenGL 3 renderer into an offscreen
// framebuffer of a real (hidden) window, read back and checked at chosen pixels. The scene has a
// backdrop image, template markers, the pressure-waveform overlay, an arrow, a circle, an
// ellipse, a text box in two styles, both logos and the user-name stamp. Needs a display.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdlib>
#include <cstring>

#include "canvas/font_faces.hpp"
#include "canvas/imgui_painter.hpp"
#include "canvas/paint_canvas.hpp"
#include "canvas/rich_text_layout.hpp"
#include "settings/store.hpp"
#include "support/gl_window.hpp"
#include "util/base64.hpp"

extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace canvas {
namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr Rgba8 kBackground{40, 40, 40, 255};
constexpr Rgba8 kPatch{200, 100, 50, 255};  // the backdrop's top-right square

struct Pixel {
    int r, g, b;
};

// One colour blended over another with the renderer's straight-alpha rule.
Pixel over(Rgba8 top, Rgba8 bottom) {
    const double a = top.a / 255.0;
    auto mix = [a](int t, int b) { return static_cast<int>(t * a + b * (1.0 - a) + 0.5); };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

resources::RgbaImage backdrop_image() {
    resources::RgbaImage img{kW, kH, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4)};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Rgba8 c = (x >= 600 && y < 40) ? kPatch : kBackground;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return img;
}

// A 40 × 20 pure blue PNG, Base64-encoded as the settings keep the company logo.
std::string company_logo_base64() {
    std::vector<uint8_t> px(40 * 20 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i + 2] = 255;
        px[i + 3] = 255;
    }
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(px.data(), 40 * 4, 40, 20, 4, &len);
    std::string text = util::base64::encode(std::span<const uint8_t>(png, static_cast<size_t>(len)));
    std::free(png);
    return text;
}

elements::Marker marker(int32_t c, elements::Orientation o, bool highlighted) {
    elements::Marker m;
    m.coordinate = c;
    m.orientation = o;
    m.highlighted = highlighted;
    return m;
}

elements::DrawingState scene_drawing() {
    using elements::Orientation;
    auto d = elements::DrawingState::empty();
    d.vertical_marker_zero_degrees = marker(60, Orientation::Vertical, true);
    d.vertical_marker_720_degrees = marker(580, Orientation::Vertical, true);
    d.horizontal_marker_zero_oscilloscope = marker(440, Orientation::Horizontal, false);
    d.horizontal_marker_atmospheric_pressure = marker(380, Orientation::Horizontal, false);

    elements::Arrow arrow;
    arrow.x1 = 120;
    arrow.y1 = 60;
    arrow.x2 = 300;
    arrow.y2 = 60;
    arrow.size = 40;
    arrow.color = Rgba8{255, 255, 0, 255};
    d.arrows.push_back(arrow);

    elements::Circle circle;
    circle.x = 350;
    circle.y = 50;
    circle.width = 100;
    circle.height = 100;
    circle.stroke_width = 4.0f;
    d.circles.push_back(circle);
    elements::Circle ellipse;
    ellipse.x = 560;  // drawn leftward
    ellipse.y = 40;
    ellipse.width = -80;
    ellipse.height = 140;
    ellipse.stroke_width = 4.0f;
    ellipse.color = Rgba8{255, 0, 255, 255};
    d.circles.push_back(ellipse);

    elements::PressureWaveformOverlays o;
    o.n_cylinders = 2;
    o.cylinders_sequence = {1, 2};
    o.pms = 1;
    o.x = 120;
    o.y = 300;
    o.w = 400;
    o.h = 60;
    d.pressure_waveform = o;

    elements::TextBox box;
    box.text = "Red Cyan";
    box.x = 120;
    box.y = 180;
    box.line_width = 400;
    box.font_size = 24;
    box.font_color = {255, 0, 0, 255};
    box.font_family = elements::FontFamily::LiberationSans;
    elements::TextSpan red;
    red.end = 4;
    red.bold = true;
    elements::TextSpan cyan;
    cyan.end = 8;
    cyan.italic = true;
    cyan.underline = true;
    cyan.font_size = 32;
    cyan.color = Rgba8{0, 255, 255, 255};
    box.spans = {red, cyan};
    d.text_boxes.push_back(box);
    return d;
}

class CanvasPaintGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = gl_.open(kW, kH, "canvas test")) GTEST_SKIP() << *why;
        auto faces = add_font_faces(*ImGui::GetIO().Fonts, embedded_font_files(), 32.0f);
        ASSERT_TRUE(faces) << faces.error();
        faces_ = *faces;
        ASSERT_TRUE(gl_.start_backends());
        ImGui::GetStyle().WindowPadding = ImVec2(0, 0);
        ImGui::GetStyle().WindowBorderSize = 0.0f;

        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        settings::store().replace(settings::Settings::defaults());
        settings::update([](settings::Settings& s) {
            s.user_name = "Ana";
            s.logo_base64 = company_logo_base64();
            s.logo_position_x = 500;
            s.logo_position_y = 400;
            s.transducer_type = settings::TransducerType::ZXQ;
        });
    }

    void TearDown() override {
        settings::store().replace(settings::Settings::defaults());
        company_ = {};
        app_ = {};
        backdrop_.reset();
        if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
        if (target_ != 0) glDeleteTextures(1, &target_);
    }

    // Paints one frame into the offscreen framebuffer and reads it back, rows top to bottom.
    std::optional<CanvasPaintResult> frame(elements::DrawingState& d, const PaintInputs& in,
                                           CanvasTransform transform = {}) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(kW, kH);
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kW, kH));
        ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        std::optional<CanvasPaintResult> result;
        {
            SceneInputs scene;
            scene.canvas_rect = {{0, 0}, {kW, kH}};
            scene.transform = transform;
            scene.backdrop = backdrop_;
            ImGuiPainter painter(*ImGui::GetWindowDrawList(), faces_, scene.transform);
            PaintContext ctx{painter, faces_};
            result = paint_canvas_scene(ctx, d, scene, in, {company_, app_, services_});
        }
        ImGui::End();
        ImGui::Render();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        pixels_.assign(static_cast<size_t>(kW) * kH * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return result;
    }

    [[nodiscard]] Pixel at(int x, int y) const {
        const uint8_t* p = &pixels_[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }

    void expect_pixel(int x, int y, Pixel want, int tolerance = 3) const {
        const Pixel got = at(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
    }

    // Whether some pixel of the rectangle satisfies `pred`.
    template <class Pred>
    [[nodiscard]] bool any_in(Rect r, Pred pred) const {
        for (int y = std::max(0, static_cast<int>(r.min.y)); y < std::min(kH, static_cast<int>(r.max.y) + 1); ++y) {
            for (int x = std::max(0, static_cast<int>(r.min.x)); x < std::min(kW, static_cast<int>(r.max.x) + 1); ++x) {
                if (pred(at(x, y))) return true;
            }
        }
        return false;
    }

    test_support::GlWindow gl_;  // made first, torn down last
    FontFaces faces_;
    GLuint fbo_ = 0;
    GLuint target_ = 0;
    std::vector<uint8_t> pixels_;
    CompanyLogoCache company_;
    AppLogoCache app_;
    LogoServices services_ = logo_services();
    std::optional<resources::TextureHandle> backdrop_;
};

TEST_F(CanvasPaintGui, PaintsTheSceneOverTheBackdrop) {
    backdrop_ = resources::upload_texture("backdrop", backdrop_image());
    ASSERT_TRUE(backdrop_);
    auto d = scene_drawing();
    PaintInputs in;
    frame(d, in);  // the first frame loads the logos
    const auto marks = frame(d, in);
    ASSERT_TRUE(marks);

    const Pixel bg{kBackground.r, kBackground.g, kBackground.b};
    expect_pixel(30, 250, bg);
    expect_pixel(620, 20, {kPatch.r, kPatch.g, kPatch.b});

    // Highlighted 0° and 720° markers, 3 wide, in the primary ruler colour.
    expect_pixel(59, 250, {255, 0, 0});
    expect_pixel(60, 250, {255, 0, 0});
    expect_pixel(580, 250, {255, 0, 0});

    // The arrow's shaft (4 wide) and head.
    expect_pixel(200, 60, {255, 255, 0});
    expect_pixel(275, 60, {255, 255, 0});
    expect_pixel(275, 50, {255, 255, 0});

    // Circle: the outline at its right axis point, the inside left as it was.
    expect_pixel(450, 100, {0, 255, 0});
    expect_pixel(400, 100, bg);
    // Ellipse drawn leftward from x 560: box 480 … 560, centre (520, 110).
    expect_pixel(480, 110, {255, 0, 255});
    expect_pixel(520, 40, {255, 0, 255});
    expect_pixel(520, 110, bg);

    // Overlay, bottom row (y 330 … 360): power over the first quarter, at alpha 100.
    expect_pixel(180, 334, over({255, 0, 0, 100}, kBackground));
    // Top row: shifted by 360°, so compression covers the second quarter (x 257.5 … 345).
    expect_pixel(300, 306, over({255, 255, 0, 100}, kBackground));
    // The label cell of the top row.
    expect_pixel(125, 305, over({220, 220, 220, 100}, kBackground));

    // The two styles of the text box, in their colours, with the underline under "Cyan".
    const TextLayout layout = layout_text_box(d.text_boxes[0], faces_);
    const auto& row = layout.rows[0];
    const float split = layout.glyphs[4].x;
    const Rect red_part{{120, 180 + row.top}, {120 + split - 1, 180 + row.bottom() - 1}};
    const Rect cyan_part{{120 + split, 180 + row.top}, {120 + row.width, 180 + row.bottom() - 3}};
    EXPECT_TRUE(any_in(red_part, [](Pixel p) { return p.r > 200 && p.g < 60 && p.b < 60; }));
    EXPECT_FALSE(any_in(red_part, [](Pixel p) { return p.g > 200 && p.b > 200; }));
    EXPECT_TRUE(any_in(cyan_part, [](Pixel p) { return p.g > 200 && p.b > 200 && p.r < 60; }));
    const float underline_y = 180 + row.bottom() - 0.5f;
    const Rect underline{{120 + split + 4, underline_y - 1}, {120 + split + 6, underline_y + 1}};
    EXPECT_TRUE(any_in(underline, [](Pixel p) { return p.g > 150 && p.b > 150 && p.r < 60; }));
    EXPECT_EQ(d.text_boxes[0].layout_height, layout.height);

    // Company logo at half opacity where the settings put it, the application logo in the
    // top-left corner, the stamp box in the bottom-right.
    ASSERT_TRUE(marks->company_logo);
    EXPECT_EQ(marks->company_logo->min, (Vec2{500, 400}));
    expect_pixel(510, 410, over({0, 0, 255, 127}, kBackground));
    ASSERT_TRUE(marks->app_logo);
    EXPECT_TRUE(any_in(*marks->app_logo, [&](Pixel p) { return p.r != bg.r || p.g != bg.g || p.b != bg.b; }));
    ASSERT_TRUE(marks->user_name);
    expect_pixel(static_cast<int>(marks->user_name->min.x) + 3, static_cast<int>(marks->user_name->min.y) + 2,
                 over({255, 255, 255, 128}, kBackground));
}

TEST_F(CanvasPaintGui, ScaledCanvasMapsAndClipsToTheAuthoringRect) {
    backdrop_ = resources::upload_texture("backdrop", backdrop_image());
    auto d = elements::DrawingState::empty();
    d.authoring_canvas_rect = std::array<float, 4>{0, 0, 640, 480};
    d.vertical_marker_zero_degrees = marker(100, elements::Orientation::Vertical, true);
    PaintInputs in;
    frame(d, in, {0.5f, {100, 50}});

    // The authoring rect lands on (100, 50) … (420, 290); outside it nothing is painted.
    expect_pixel(50, 20, {0, 0, 0});
    expect_pixel(500, 300, {0, 0, 0});
    expect_pixel(200, 200, {kBackground.r, kBackground.g, kBackground.b});
    expect_pixel(410, 55, {kPatch.r, kPatch.g, kPatch.b});  // the patch, shrunk with the backdrop
    // The marker at x 100 stands at 100 × 0.5 + 100 = 150 on the screen, 1.5 wide.
    const Pixel m = at(150, 200);
    EXPECT_GT(m.r, 150);
    EXPECT_LT(m.g, 60);
}

}  // namespace
}  // namespace canvas
