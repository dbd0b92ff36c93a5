// The application object's frame with synthetic input: the phases that end a frame early keep
// the canvas untouched, a full frame hands the input to the canvas and serves its requests.

#include "app/app.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/headless_imgui.hpp"

namespace app {
namespace {

using interaction::ActiveTool;
using interaction::CanvasInput;
using interaction::Key;
using interaction::PointF;

// An application with one arrow across (100, 200)-(300, 200), driven frame by frame.
class AppDriver {
public:
    explicit AppDriver(AppInputs inputs = {}) : app(inputs) {
        elements::Arrow a;
        a.x1 = 100;
        a.y1 = 200;
        a.x2 = 300;
        a.y2 = 200;
        app.canvas.drawing_state.arrows.push_back(a);
    }

    // One frame; returns its context so a test can read the repaint request.
    FrameContext frame(CanvasInput in) {
        FrameContext ctx(nullptr, start_ + std::chrono::milliseconds(16 * frames_), 0.016, frames_, false);
        ++frames_;
        FrameInput input;
        input.time = time_;
        input.delta = 0.016;
        in.time = time_;
        in.delta_time = 0.016f;
        in.window_size = {1200.0f, 900.0f};
        if (!in.pointer) in.pointer = PointF{200.0f, 200.0f};
        in.primary_down = in.primary_pressed && !in.primary_released;
        input.canvas = in;
        input.viewport_size = {1200.0f, 900.0f};
        time_ += 0.5;  // far enough apart that no two clicks make a double click
        gui_.frame([&] { app.run_frame(ctx, input); });
        return ctx;
    }

    // A click on the arrow's body.
    void click_arrow() {
        CanvasInput press;
        press.primary_pressed = true;
        frame(press);
        CanvasInput release;
        release.primary_released = true;
        frame(release);
    }

    App app;

private:
    test_support::HeadlessImGui gui_;
    Clock::time_point start_ = Clock::now();
    uint64_t frames_ = 0;
    double time_ = 1.0;
};

class AppFrame : public ::testing::Test, protected AppDriver {};

TEST_F(AppFrame, AFullFrameHandsTheInputToTheCanvas) {
    click_arrow();
    EXPECT_TRUE(app.startup.first_frame_done);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::ArrowSelected);
    // The canvas takes the window below the toolbar's panel.
    EXPECT_GT(app.toolbar.panel_bottom, 0.0f);
    EXPECT_EQ(app.canvas.canvas_rect, (interaction::RectF{{0, app.toolbar.panel_bottom}, {1200, 900}}));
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

TEST_F(AppFrame, AConfirmedLanguagePromptNoLongerStopsTheFrame) {
    app.startup.language_prompt.open = true;
    app.startup.language_prompt.finished = true;
    click_arrow();
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::ArrowSelected);
}

TEST_F(AppFrame, CanvasRequestsAreServed) {
    CanvasInput f1;
    f1.key_presses.push_back({Key::F1, {}});
    frame(f1);
    EXPECT_TRUE(app.dialogs.about.open);

    app.canvas.drawing_state.text_boxes.push_back({});
    app.canvas.select_text_box(0);
    app.canvas.active_tool = ActiveTool::EditText;
    const FrameContext ctx = frame({});
    ASSERT_TRUE(ctx.repaint_at());
    EXPECT_NEAR(std::chrono::duration<double>(*ctx.repaint_at() - ctx.now()).count(), 0.53, 1e-6);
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
        a.video.background_active = c.video;
        const auto rgba = a.clear_color();
        EXPECT_FLOAT_EQ(rgba[3], c.alpha) << c.name;
        EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0.0f) << c.name;
    }
}

}  // namespace
}  // namespace app
