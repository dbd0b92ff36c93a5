// The main toolbar in a real window under a private X server, rendered through OpenGL with the
// real icon textures: every button is reachable under the pointer and shows its translated
// tooltip, and screenshots at 1280 × 800 and at 960 and 700 points wide show the folding
// (written as PNG files into the build folder).

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "support/deadline.hpp"
#include "support/private_display.hpp"
#include "ui/fake_host.hpp"
#include "ui/imgui_harness.hpp"
#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/main_toolbar.hpp"

namespace ui::toolbar {
namespace {

using qrv_test::Box;

constexpr const char* kPanel = "##main_toolbar";
constexpr const char* kPopup = "##toolbar_popup";

class ToolbarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display() || glfwInit() == 0) GTEST_SKIP() << "no display";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(1280, 800, "toolbar", nullptr, nullptr);
        if (window_ == nullptr) GTEST_SKIP() << "no OpenGL 3.3 context";
        glfwMakeContextCurrent(window_);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 330");
        // The program's default language.
        i18n::messages::set_locale("pt_BR");
        // An undo and a redo step, an open case and an encoder: every button is enabled.
        host.canvas_state.push_undo();
        host.canvas_state.push_undo();
        host.canvas_state.undo();
        host.case_ref = OpenCaseRef{"ABC1D23", "u"};
        host.encoder = true;
    }

    void TearDown() override {
        if (window_ == nullptr) return;
        host.state.context.icons.clear();  // textures go while the context is current
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    // One frame with the pointer at `pointer` (button `down`), rendered into the back buffer.
    void frame() {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer_;
        io.MouseDown[0] = down_;
        ImGui::NewFrame();
        toolbar_panel(host);
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window_, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.09f, 0.09f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void present() { glfwSwapBuffers(window_); }

    void hover(ImVec2 p) {
        pointer_ = p;
        frames(2);
    }
    void click(ImVec2 p) {
        hover(p);
        down_ = true;
        frame();
        down_ = false;
        frame();
        pointer_ = {-FLT_MAX, -FLT_MAX};
        frame();
    }

    void resize(int width) {
        glfwSetWindowSize(window_, width, 800);
        for (const test_support::Deadline deadline; !deadline.passed();) {
            glfwWaitEventsTimeout(0.02);
            int w = 0, h = 0;
            glfwGetFramebufferSize(window_, &w, &h);
            if (w == width) break;
        }
        frames(3);
    }

    std::vector<std::pair<std::string, Box>> icons(const char* window) const {
        std::map<ImTextureID, std::string> names;
        for (const auto& [name, tex] : host.state.context.icons) names[tex.texture.imgui_id()] = name;
        return qrv_test::drawn_icons(
            [&](ImTextureID id) -> std::optional<std::string> {
                const auto it = names.find(id);
                if (it == names.end()) return std::nullopt;
                return it->second;
            },
            window);
    }

    // Hovers every icon of `window` and checks its tooltip against the message of its icon.
    void check_tooltips(const char* window, const std::map<std::string, std::string>& message_of) {
        const auto drawn = icons(window);
        ASSERT_FALSE(drawn.empty()) << window;
        for (const auto& [name, box] : drawn) {
            const auto it = message_of.find(name);
            ASSERT_NE(it, message_of.end()) << name;
            hover(box.centre());
            const std::string expected = text(it->second);
            EXPECT_EQ(expected.find("???"), std::string::npos) << it->second;
            EXPECT_EQ(qrv_test::tooltip_text(), qrv_test::without_space(expected)) << name;
            ++checked_;
        }
        pointer_ = {-FLT_MAX, -FLT_MAX};
        frames(2);
    }

    // The window's pixels as a PNG in the build folder; keeps them for pixel().
    void screenshot(const std::string& file) {
        pointer_ = {-FLT_MAX, -FLT_MAX};
        frames(3);
        int w = 0, h = 0;
        glfwGetFramebufferSize(window_, &w, &h);
        shot_w_ = w;
        shot_h_ = h;
        std::vector<unsigned char>& px = shot_;
        px.assign(static_cast<size_t>(w) * h * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        present();
        const std::string path = std::string(QRV_BINARY_DIR) + "/" + file;
        stbi_flip_vertically_on_write(1);
        ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0) << path;
        // The toolbar is on screen: the panel's rows differ from the cleared background.
        int drawn = 0;
        for (int y = h - 50; y < h - 10; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] > 60 || p[1] > 60 || p[2] > 60) ++drawn;
            }
        }
        EXPECT_GT(drawn, 1000) << file;
    }

    // RGB of the last screenshot at window point `p` (rows were read bottom up).
    std::array<int, 3> pixel(ImVec2 p) const {
        const int x = static_cast<int>(p.x);
        const int y = shot_h_ - 1 - static_cast<int>(p.y);
        const unsigned char* c = &shot_[(static_cast<size_t>(y) * shot_w_ + x) * 4];
        return {c[0], c[1], c[2]};
    }
    Box icon_box(const char* window, const std::string& name) const {
        for (const auto& [n, b] : icons(window)) {
            if (n == name) return b;
        }
        ADD_FAILURE() << name << " not drawn";
        return {};
    }

    qrv_test::FakeHost host;
    GLFWwindow* window_ = nullptr;
    std::vector<unsigned char> shot_;
    int shot_w_ = 0;
    int shot_h_ = 0;
    ImVec2 pointer_{-FLT_MAX, -FLT_MAX};
    bool down_ = false;
    int checked_ = 0;
};

// Icon to tooltip message, inline.
const std::map<std::string, std::string> kInline = {
    {"p_vert.svg", "insert-default-vertical-markers"},
    {"sec_vert.svg", "insert-vertical-marker"},
    {"p_horiz.svg", "insert-default-horizontal-markers"},
    {"sec_horiz.svg", "insert-horizontal-marker"},
    {"primary-reluctor-wheel-markers.svg", "insert-primary-reluctor-wheel-marker"},
    {"intermediate-reluctor-wheel-markers.svg", "insert-intermediate-reluctor-wheel-marker"},
    {"quadric.svg", "pressure-waveform-overlays"},
    {"text.svg", "insert-text"},
    {"arrow.svg", "insert-arrow"},
    {"circle.svg", "insert-circle"},
    {"engine-icon.svg", "engine-animation"},
    {"waves-icon.svg", "waves-animation"},
    {"camera.svg", "save-screen"},
    {"cloud.svg", "save-case-update-tooltip"},
    {"cloud-open.svg", "case-open"},
    {"vehicle.svg", "case-view-diagnostics"},
    {"cloud-new.svg", "case-new-tooltip"},
    {"record.svg", "record-start"},
    {"settings.svg", "settings"},
    {"undo.svg", "undo"},
    {"redo.svg", "redo"},
    {"delete.svg", "remove-element"},
    {"trash.svg", "clear"},
    {"about_us.svg", "about"},
    {"lock-open.svg", "lock-unlocked-tooltip"},
};

// Group buttons of the folded row.
const std::map<std::string, std::string> kFolded = {
    {"p_vert.svg", "toolbar-group-markers"}, {"quadric.svg", "pressure-waveform-overlays"},
    {"text.svg", "toolbar-group-draw"},      {"engine-icon.svg", "toolbar-group-animations"},
    {"camera.svg", "save-screen"},           {"cloud.svg", "save-case-update-tooltip"},
    {"record.svg", "record-start"},          {"settings.svg", "settings"},
    {"undo.svg", "toolbar-group-edit"},      {"about_us.svg", "about"},
    {"lock-open.svg", "lock-unlocked-tooltip"},
};

TEST_F(ToolbarWindow, EveryButtonIsReachableWithItsTranslatedTooltip) {
    frames(3);
    check_tooltips(kPanel, kInline);
    EXPECT_EQ(checked_, static_cast<int>(kInline.size()));

    resize(700);  // every group folded
    check_tooltips(kPanel, kFolded);
    // Each popup's items.
    for (const char* group : {"p_vert.svg", "text.svg", "engine-icon.svg", "undo.svg"}) {
        const auto drawn = icons(kPanel);
        const auto it = std::ranges::find_if(drawn, [&](const auto& e) { return e.first == group; });
        ASSERT_NE(it, drawn.end()) << group;
        click(it->second.centre());
        check_tooltips(kPopup, kInline);
        pointer_ = {5, 700};  // a click on the canvas closes it
        down_ = true;
        frame();
        down_ = false;
        frames(2);
        EXPECT_TRUE(icons(kPopup).empty()) << group;
    }
    // The case menu's "▾" button stands after the cloud button.
    const auto drawn = icons(kPanel);
    const auto cloud = std::ranges::find_if(drawn, [](const auto& e) { return e.first == "cloud.svg"; });
    ASSERT_NE(cloud, drawn.end());
    const ImVec2 fold{cloud->second.max.x + ImGui::GetStyle().FramePadding.x + 2.0f + 12.0f, cloud->second.centre().y};
    hover(fold);
    EXPECT_EQ(qrv_test::tooltip_text(), qrv_test::without_space(text("toolbar-group-case")));
    click(fold);
    check_tooltips(kPopup, kInline);
    // 25 inline buttons, 11 folded ones, and 6 + 3 + 2 + 4 + 3 in the popups.
    EXPECT_EQ(checked_, 25 + 11 + 18);
}

TEST_F(ToolbarWindow, ScreenshotsShowTheFolding) {
    frames(3);
    screenshot("toolbar_1280.png");
    const auto wide = icons(kPanel);
    EXPECT_EQ(wide.size(), 25u);  // everything inline, with the record button and the lock

    resize(960);
    host.counts.pending_changes = 12;
    screenshot("toolbar_960.png");
    // The blue badge at the cloud button's upper right corner, below its "9+".
    const Box cloud = icon_box(kPanel, "cloud.svg");
    const float pad_x = ImGui::GetStyle().FramePadding.x;
    const float pad_y = ImGui::GetStyle().FramePadding.y;
    const auto badge = pixel(ImVec2(cloud.max.x + pad_x - 3.0f, cloud.min.y - pad_y + 6.0f + 5.5f));
    EXPECT_NEAR(badge[0], 70, 12);
    EXPECT_NEAR(badge[1], 130, 12);
    EXPECT_NEAR(badge[2], 200, 12);
    const auto narrow = icons(kPanel);
    // With the record button 960 points fold the edit group (redo, delete and trash are in its
    // popup) and the case menu (behind "▾").
    EXPECT_EQ(narrow.size(), 19u);
    EXPECT_TRUE(std::ranges::none_of(narrow, [](const auto& e) { return e.first == "redo.svg"; }));
    EXPECT_TRUE(std::ranges::none_of(narrow, [](const auto& e) { return e.first == "vehicle.svg"; }));
    EXPECT_TRUE(std::ranges::any_of(narrow, [](const auto& e) { return e.first == "waves-icon.svg"; }));

    resize(700);
    const auto folded = icons(kPanel);
    const auto text_button = std::ranges::find_if(folded, [](const auto& e) { return e.first == "text.svg"; });
    ASSERT_NE(text_button, folded.end());
    click(text_button->second.centre());
    // An upload 60% through: the pie covers 6 o'clock but not 9 o'clock.
    host.counts.pending_changes = 0;
    host.counts.media_drain_running = true;
    host.counts.media_upload_bytes_total = 1000;
    host.counts.media_upload_bytes_sent = 600;
    screenshot("toolbar_700_popup.png");
    EXPECT_EQ(icons(kPopup).size(), 3u);
    const ImVec2 c = icon_box(kPanel, "cloud.svg").centre();
    const auto six = pixel(ImVec2(c.x, c.y + 16.0f));
    const auto nine = pixel(ImVec2(c.x - 16.0f, c.y));
    EXPECT_GT(six[2] - nine[2], 40) << six[2] << " vs " << nine[2];
}

}  // namespace
}  // namespace ui::toolbar
