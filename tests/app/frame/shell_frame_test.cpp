// The shell around the canvas in the App's frame, in a GUI context without a window: the About
// dialog opened with F1 and closed with Escape while the canvas takes no input under it, the fit
// of a new backdrop, the title, and the flash after a clear.

#include "app/app.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <chrono>

#include "i18n/messages.hpp"
#include "support/app_backdrop.hpp"
#include "support/drawing_builders.hpp"
#include "support/headless_imgui.hpp"

namespace app {
namespace {

using interaction::ActiveTool;
using interaction::CanvasInput;
using interaction::Key;
using test_support::HeadlessImGui;

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        app.canvas.drawing_state.arrows.push_back(test_support::arrow(100, 200, 300, 200));
        // No GL context here: backdrop textures are handles without a texture behind them.
        app.panel.upload_texture = [](std::string name, const resources::RgbaImage& img) {
            return std::optional<resources::TextureHandle>(
                resources::TextureHandle(0, img.width, img.height, std::move(name), {}));
        };
    }

    FrameContext frame(CanvasInput in = {}) {
        FrameContext ctx(nullptr, Clock::time_point{} + std::chrono::milliseconds(static_cast<int64_t>(time_ * 1000)),
                         0.016, frames_++, false);
        FrameInput input;
        input.time = time_;
        input.delta = 0.016;
        in.time = time_;
        in.delta_time = 0.016f;
        in.window_size = {1200, 800};
        input.canvas = in;
        input.viewport_size = {1200, 800};
        input.screen.display_size = {1200, 800};
        input.screen.monitor_size = ImVec2{1200, 800};
        gui.frame([&] { app.run_frame(ctx, input); });
        time_ += 0.5;
        return ctx;
    }
    // A click on the arrow, as the canvas sees it.
    void click_arrow() {
        CanvasInput press;
        press.pointer = interaction::PointF{200, 200};
        press.primary_pressed = press.primary_down = true;
        frame(press);
        CanvasInput release;
        release.pointer = interaction::PointF{200, 200};
        release.primary_released = true;
        frame(release);
    }
    static ImGuiWindow* about_window() {
        for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(win->Name).find("###dialog-") != std::string_view::npos && win->Active) return win;
        }
        return nullptr;
    }

    HeadlessImGui gui{{1200, 800}};
    App app{AppInputs{}};
    double time_ = 1.0;
    uint64_t frames_ = 0;
};

TEST_F(Shell, F1OpensAboutTheCanvasRestsUnderItAndEscapeClosesItOnce) {
    CanvasInput f1;
    f1.events.push_back(interaction::InputEvent::press(Key::F1));
    frame(f1);
    EXPECT_TRUE(app.dialogs.about.open);
    EXPECT_TRUE(app.shell.main_window_disabled);
    frame();
    ASSERT_NE(about_window(), nullptr);

    // Under the open dialog the canvas takes no click.
    click_arrow();
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
    EXPECT_FALSE(app.canvas.can_undo());

    // Escape, held over several frames, closes the dialog once; the canvas does not see it.
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    CanvasInput esc;
    esc.events.push_back(interaction::InputEvent::press(Key::Escape));
    frame(esc);
    EXPECT_FALSE(app.dialogs.about.open);
    EXPECT_FALSE(app.shell.main_window_disabled);
    frame();
    EXPECT_EQ(about_window(), nullptr);
    HeadlessImGui::key(GLFW_KEY_ESCAPE, false);

    // The canvas is itself again.
    click_arrow();
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::ArrowSelected);
}

TEST_F(Shell, EnterClosesAboutToo) {
    app.dialogs.about.open_dialog();
    frame();
    HeadlessImGui::key(GLFW_KEY_ENTER, true);
    frame();
    EXPECT_FALSE(app.dialogs.about.open);
    HeadlessImGui::key(GLFW_KEY_ENTER, false);
}

TEST_F(Shell, ANewBackdropIsFittedOnceAndTheFitIsNoUnsavedChange) {
    resources::RgbaImage picture;
    picture.width = 1600;
    picture.height = 900;
    picture.pixels.assign(size_t{1600} * 900 * 4, 0);
    ASSERT_TRUE(test_support::show_backdrop(app, "scope", picture));
    app.case_state.drawing_dirty = true;
    frame();
    ASSERT_TRUE(app.canvas.drawing_state.authoring_canvas_rect);
    const auto r = *app.canvas.drawing_state.authoring_canvas_rect;
    // 1,600 × 900 in the canvas below the toolbar (1,200 wide, at least 675 high): 1,200 × 675,
    // centred vertically.
    const interaction::RectF c = app.canvas.canvas_rect;
    ASSERT_GE(c.max.y - c.min.y, 675);
    EXPECT_FLOAT_EQ(r[0], 0);
    EXPECT_FLOAT_EQ(r[1], (c.min.y + c.max.y) / 2 - 337.5f);
    EXPECT_FLOAT_EQ(r[2], 1200);
    EXPECT_FLOAT_EQ(r[3], 675);
    EXPECT_FALSE(app.panel.fit_authoring_rect_to_backdrop);
    EXPECT_FALSE(app.case_state.drawing_dirty);
    EXPECT_EQ(app.case_state.saved_drawing_hash, app.canvas.drawing_state.content_hash());
    EXPECT_NEAR(app.canvas.canvas_scale, 1.0f, 1e-6);
    // Bars above and below the image, on the background layer, under everything else.
    EXPECT_GT(ImGui::GetBackgroundDrawList()->CmdBuffer.Size, 0);

    // Without a texture yet the request waits.
    app.panel.background.set_source(std::nullopt);
    app.panel.fit_authoring_rect_to_backdrop = true;
    frame();
    EXPECT_TRUE(app.panel.fit_authoring_rect_to_backdrop);
}

TEST_F(Shell, TheTitleFollowsTheOpenCase) {
    frame();
    EXPECT_EQ(app.shell.window_title, "Quorvalen 4 - unsaved draft");
    CurrentCase c;
    c.plate = "ABC1D23";
    c.km = 1000000;
    app.case_state.current_case = c;
    app.case_state.drawing_dirty = true;
    frame();
    EXPECT_EQ(app.shell.window_title, "Quorvalen 4 - ABC1D23, 1.000.000 km (unsaved)");
}

TEST_F(Shell, CtrlDeleteFlashesTheCanvasForOneSecond) {
    CanvasInput clear;
    clear.events.push_back(interaction::InputEvent::press(Key::Delete, {.ctrl = true}));
    const double cleared_at = time_;
    const FrameContext first = frame(clear);
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    ASSERT_EQ(app.panel.clear_flash_start, cleared_at);
    EXPECT_TRUE(first.repaint_at());  // the fade runs on without input
    frame();                           // 0.5 s later: still fading
    EXPECT_TRUE(app.panel.clear_flash_start);
    frame();  // 1.0 s: over
    EXPECT_FALSE(app.panel.clear_flash_start);
}

TEST_F(Shell, TheLoadingOverlayCoversTheCanvasCentreWhileACaseLoads) {
    // A case applied with a backdrop that is still on its way.
    app.case_state.current_case.emplace();
    app.case_state.current_case->captures.push_back({"capture", "shot", "backdrop", std::nullopt});
    app.panel.background.set_source("backdrop");
    app.panel.backdrop_loading_until = time_ + 8.0;
    const FrameContext ctx = frame();
    ImGuiWindow* w = ImGui::FindWindowByName("##case_loading_overlay");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active);
    EXPECT_TRUE(ctx.repaint_at());  // the spinner turns
    frame();
    frame();  // auto-sized windows (this one, the toolbar above the canvas) settle in their first frames
    const interaction::RectF c = app.canvas.canvas_rect;
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, (c.min.x + c.max.x) / 2, 1.0);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, (c.min.y + c.max.y) / 2, 1.0);
    // The texture has not come within its time: the overlay ends.
    time_ += 8.0;
    frame();
    EXPECT_FALSE(app.panel.case_loading);
    EXPECT_FALSE(app.panel.backdrop_loading_until);
    EXPECT_FALSE(w->Active);
}

}  // namespace
}  // namespace app
