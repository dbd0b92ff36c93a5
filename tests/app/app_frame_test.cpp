// The application object's frame with synthetic input: the phases that end a frame early keep
// the canvas untouched, a full frame hands the input to the canvas and serves its requests.

#include "app/app.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <imgui_internal.h>

#include "app/frame/main_window.hpp"
#include "frame_driver.hpp"
#include "settings/store.hpp"
#include "ui/settings_sandbox.hpp"

namespace app {
namespace {

using interaction::ActiveTool;
using interaction::CanvasInput;
using interaction::Key;
using interaction::PointF;

class AppFrame : public ::testing::Test, protected AppDriver {};

TEST_F(AppFrame, AFullFrameHandsTheInputToTheCanvas) {
    click_arrow();
    EXPECT_TRUE(app.startup.first_frame_done);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::ArrowSelected);
    // The canvas takes the window between the toolbar's panel and the bottom bar.
    EXPECT_GT(app.toolbar.panel_bottom, 0.0f);
    const ImGuiWindow* bottom_bar = ImGui::FindWindowByName(kBottomBarWindow);
    ASSERT_NE(bottom_bar, nullptr);
    EXPECT_GE(bottom_bar->Size.y, 20.0f);
    EXPECT_EQ(app.canvas.canvas_rect, (interaction::RectF{{0, app.toolbar.panel_bottom}, {1200, bottom_bar->Pos.y}}));
    EXPECT_EQ(app.canvas_output.cursor, interaction::CursorShape::PointingHand);
}

TEST_F(AppFrame, PhasesThatEndTheFrameEarlyLeaveTheCanvasAlone) {
    struct Case {
        const char* name;
        void (*set)(App&);
    };
    const Case cases[] = {
        {"splash", [](App& a) { a.startup.splash_active = true; }},
        {"language prompt", [](App& a) { a.startup.language_prompt.open = true; }},
        {"recording", [](App& a) { a.recording.recording.emplace(); }},
    };
    for (const auto& c : cases) {
        AppDriver d;
        c.set(d.app);
        d.click_arrow();
        EXPECT_TRUE(d.app.startup.first_frame_done) << c.name;
        EXPECT_EQ(d.app.canvas.active_tool, ActiveTool::None) << c.name;
        EXPECT_FALSE(d.app.canvas.can_undo()) << c.name;
    }
}

// The splash is a still picture: its frames ask for the next one when its time is up, not at
// once, and the frame that ends it asks for the next at once (the window is sized in it).
TEST_F(AppFrame, SplashFramesWakeAtTheEndOfItsTimeNotContinuously) {
    app.startup.splash_active = true;
    (void)frame();  // the splash starts; without a window it is not sized
    FrameContext f = frame();
    ASSERT_TRUE(app.startup.splash_active);
    ASSERT_TRUE(f.repaint_at());
    const double wait = std::chrono::duration<double>(*f.repaint_at() - f.now()).count();
    EXPECT_NEAR(wait, kSplashSeconds - 0.016, 0.01) << "seconds until the splash's next frame";
    while (app.startup.splash_active) f = frame();
    ASSERT_TRUE(f.repaint_at());
    EXPECT_EQ(*f.repaint_at(), f.now());
}

TEST_F(AppFrame, AConfirmedLanguagePromptNoLongerStopsTheFrame) {
    app.startup.language_prompt.open = true;
    app.startup.language_prompt.finished = true;
    click_arrow();
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::ArrowSelected);
}

TEST_F(AppFrame, CanvasRequestsAreServed) {
    CanvasInput f1;
    f1.events.push_back(interaction::InputEvent::press(Key::F1));
    frame(f1);
    EXPECT_TRUE(app.dialogs.about.open);
    frame({});  // the dialog settles into its fitted size
    frame({});

    app.canvas.drawing_state.text_boxes.push_back({});
    app.canvas.select_text_box(0);
    app.canvas.active_tool = ActiveTool::EditText;
    const FrameContext ctx = frame({});
    ASSERT_TRUE(ctx.repaint_at());
    EXPECT_NEAR(std::chrono::duration<double>(*ctx.repaint_at() - ctx.now()).count(), 0.53, 1e-6);
}

TEST_F(AppFrame, AnIdleSelectionIsLetGoAfterTwoSecondsOrAtOnceOverTheToolbar) {
    app.canvas.drawing_state.circles.push_back(elements::Circle{.x = 500, .y = 300, .width = 80, .height = 60});
    const auto select = [&] {
        app.canvas.canvas_input.selected_circle = 0;
        app.canvas.active_tool = ActiveTool::CircleSelected;
        app.canvas.status_hint = "a circle";
    };
    select();
    step = delta = 0.5;
    const uint32_t generation = app.canvas.canvas_input.selection_generation;
    CanvasInput still;
    still.pointer = PointF{900, 700};  // on the canvas, away from the circle and its toolbar
    for (const double idle : {0.5, 1.0, 1.5}) {
        const FrameContext ctx = frame(still);
        ASSERT_EQ(app.canvas.active_tool, ActiveTool::CircleSelected) << idle;
        // The deselection comes by itself: a frame is asked for when the 2 s are up.
        ASSERT_TRUE(ctx.repaint_at()) << idle;
        EXPECT_NEAR(std::chrono::duration<double>(*ctx.repaint_at() - ctx.now()).count(), 2.0 - idle, 1e-6);
    }
    // The frame that lets go has drawn the toolbar already: the next frame, without it, comes
    // by itself, and no pointer move is needed to take the toolbar off the screen.
    const FrameContext let_go = frame(still);
    ASSERT_TRUE(let_go.repaint_at());
    EXPECT_EQ(*let_go.repaint_at(), let_go.now());
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
    EXPECT_FALSE(app.canvas.canvas_input.selected_circle);
    EXPECT_EQ(app.canvas.status_hint, "");
    EXPECT_EQ(app.canvas.canvas_input.selection_generation, generation + 1);
    EXPECT_FALSE(frame(still).repaint_at());  // nothing left to wait for

    // A change made with the toolbar keeps the selection until the selection changes.
    select();
    app.canvas.canvas_input.toolbar_changed = true;
    for (int i = 0; i < 6; ++i) frame(still);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::CircleSelected);
    app.canvas.canvas_input.toolbar_changed = false;

    // The pointer going up onto the toolbar lets go at once.
    CanvasInput up;
    up.pointer = PointF{900, 10};
    const FrameContext over_panels = frame(up);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
    EXPECT_TRUE(over_panels.repaint_at());
}

TEST(AppStart, ALockedStartLocksTheCanvas) {
    AppDriver d(AppInputs{.locked = true});
    EXPECT_TRUE(d.app.canvas.canvas_locked);
    d.click_arrow();
    EXPECT_EQ(d.app.canvas.active_tool, ActiveTool::None);
}

TEST(AppClearColor, AlphaFollowsSplashVideoAndTransparency) {
    struct Case {
        const char* name;
        uint8_t transparency;
        bool splash, video;
        float alpha;
    };
    const Case cases[] = {
        {"splash wins over a video", 30, true, true, 0.0f},
        {"video backdrop", 30, false, true, 0.01f},
        {"fully transparent", 100, false, false, 0.0f},
        {"opaque", 0, false, false, 1.0f},
        {"seventy percent", 70, false, false, 0.3f},
    };
    for (const auto& c : cases) {
        App a{AppInputs{.background_transparency_perc = c.transparency}};
        a.startup.splash_active = c.splash;
        a.video.background.active = c.video;
        const auto rgba = a.clear_color();
        EXPECT_FLOAT_EQ(rgba[3], c.alpha) << c.name;
        EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0.0f) << c.name;
    }
}

TEST(AppEndOfFrame, BackgroundOpacityFollowsTheSettingEveryFrame) {
    ui_testing::SettingsSandbox sandbox;
    AppDriver d;
    struct Case {
        uint8_t transparency;
        float alpha;
    };
    // Beyond 100 % is as transparent as it gets, not a wrapped-around opacity above 1.
    const Case cases[] = {{30, 0.7f}, {100, 0.0f}, {0, 1.0f}, {150, 0.0f}};
    for (const Case& c : cases) {
        settings::update([&](settings::Settings& s) { s.background_transparency_perc = c.transparency; });
        d.frame();
        EXPECT_FLOAT_EQ(d.app.background_alpha, c.alpha) << int(c.transparency);
        EXPECT_FLOAT_EQ(d.app.clear_color()[3], c.alpha) << int(c.transparency);
    }
}

}  // namespace
}  // namespace app
