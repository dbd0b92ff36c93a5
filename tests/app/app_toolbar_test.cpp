// The main toolbar inside the application's frame, in a GUI context without a window: a click on
// a toolbar button is carried out by the toolbar and does not reach the canvas underneath.

#include "app/app.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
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

TEST_F(AppToolbar, RequestsReachTheStepsThatServeThem) {
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    // Save-screen waits three frames and 0.22 s, so that the button's tooltip is gone from the
    // screen; without a window its place on the screen is then unknown, and the status line
    // says so.
    gui.click(gui.icon(textures, "camera.svg", "##main_toolbar")->centre(), [&] { frame(); });
    EXPECT_FALSE(app.capture.save_screen_requested);
    const std::string unknown = i18n::messages::tr("screenshot-window-position-unknown");
    for (const test_support::Deadline patience; !patience.passed() && app.canvas.status_hint != unknown;) gui.frame([&] { frame(); });
    EXPECT_EQ(app.canvas.status_hint, unknown);
    // Save-to-case is taken by the next frame's capture command: with no storage mode chosen
    // yet, the choice opens instead of a capture.
    ASSERT_FALSE(settings::get().case_storage_mode);
    gui.click(gui.icon(textures, "cloud.svg", "##main_toolbar")->centre(), [&] { frame(); });
    gui.frame([&] { frame(); });
    EXPECT_FALSE(app.capture.capture_requested);
    EXPECT_TRUE(app.capture.storage_choice_open);
    // The choice holds the input until it is answered: the toolbar behind it does not act.
    const ImVec2 about = gui.icon(textures, "about_us.svg", "##main_toolbar")->centre();
    gui.click(about, [&] { frame(); });
    EXPECT_FALSE(app.dialogs.about.open);
    app.capture.storage_choice_open = false;
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    gui.click(about, [&] { frame(); });
    EXPECT_TRUE(app.dialogs.about.open);
}

TEST_F(AppToolbar, SettingsOpenFromTheToolbarAndHandOnTheirRequests) {
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    gui.click(gui.icon(textures, "settings.svg", "##main_toolbar")->centre(), [&] { frame(); });
    ASSERT_TRUE(app.dialogs.settings.open);
    EXPECT_TRUE(app.dialogs.any_open());
    // The save row's fine-tuning button and a saved change of the storage mode.
    app.dialogs.settings.fine_tuning_requested = true;
    app.dialogs.settings.pending_storage_mode = settings::CaseStorageMode::LocalOnly;
    gui.frame([&] { frame(); });
    EXPECT_FALSE(app.dialogs.settings.fine_tuning_requested);
    EXPECT_TRUE(app.dialogs.transducer_debug.open);
    EXPECT_FALSE(app.dialogs.settings.pending_storage_mode);
    EXPECT_EQ(app.requests.storage_switch_to, settings::CaseStorageMode::LocalOnly);
}

TEST_F(AppToolbar, ClearFlashesTheCanvasAndASecondClearRestartsTheFlash) {
    app.canvas.drawing_state.arrows.push_back({});
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    const auto trash = gui.icon(textures, "trash.svg", "##main_toolbar");
    ASSERT_TRUE(trash);
    gui.click(trash->centre(), [&] { frame(); });
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    ASSERT_TRUE(app.panel.clear_flash_start);
    const double first = *app.panel.clear_flash_start;

    gui.click(trash->centre(), [&] { frame(); });  // well within the second
    ASSERT_TRUE(app.panel.clear_flash_start);
    EXPECT_GT(*app.panel.clear_flash_start, first);
}

}  // namespace
}  // namespace app
