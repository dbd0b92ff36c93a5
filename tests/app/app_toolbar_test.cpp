// The main toolbar inside the application's frame, in a GUI context without a window: a click on
// a toolbar button is carried out by the toolbar and does not reach the canvas underneath.

#include "app/app.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/imgui_harness.hpp"

namespace app {
namespace {

class AppToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        app.toolbar.context.upload = textures.uploader();
    }
    void frame() {
        FrameContext ctx(nullptr, Clock::now(), 0.016, frames_++, false);
        app.update(ctx);
    }

    qrv_test::FakeTextures textures;
    qrv_test::HeadlessImGui gui{ImVec2(1280, 800)};
    App app{AppInputs{}};
    uint64_t frames_ = 0;
};

TEST_F(AppToolbar, ToolbarClickInsertsATextBoxAndTheCanvasIgnoresIt) {
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    const auto text = gui.icon(textures, "text.svg", "##main_toolbar");
    ASSERT_TRUE(text);
    gui.click(text->centre(), [&] { frame(); });
    ASSERT_EQ(app.canvas.drawing_state.text_boxes.size(), 1u);
    // Still in hand: the canvas did not take the release as the click that places it.
    EXPECT_EQ(app.canvas.active_tool, interaction::ActiveTool::PlaceTextBox);
    EXPECT_GT(app.toolbar.panel_bottom, 40.0f);
}

TEST_F(AppToolbar, RequestsForOtherSubsystemsWaitInTheApp) {
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    gui.click(gui.icon(textures, "camera.svg", "##main_toolbar")->centre(), [&] { frame(); });
    EXPECT_TRUE(app.requests.save_screen_requested);
    gui.click(gui.icon(textures, "about_us.svg", "##main_toolbar")->centre(), [&] { frame(); });
    EXPECT_TRUE(app.dialogs.about.open);
}

}  // namespace
}  // namespace app
