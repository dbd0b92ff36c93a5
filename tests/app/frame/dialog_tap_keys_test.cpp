// Escape and Enter reach the dialogs through the application's own path when the key is pressed
// and released between two frames: the toolkit's key state shows it up at both frames, and only
// the window's event queue has the press. A key the key state does see counts once.

#include "app/app.hpp"

#include <GLFW/glfw3.h>

#include <initializer_list>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "interaction/window_input_queue.hpp"
#include "ui/imgui_harness.hpp"

namespace app {
namespace {

using interaction::WindowInputEvent;

class DialogTapKeys : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        app.toolbar.context.upload = textures.uploader();
    }
    void frame() {
        gui.frame([&] {
            FrameContext ctx(nullptr, Clock::now(), 0.016, frames_++, false, &queue);
            app.update(ctx);
        });
    }
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    // Window-system key events, as GLFW hands them both to the GUI backend and to the queue,
    // all before the next frame.
    void keys(int code, std::initializer_list<int> actions) {
        for (const int action : actions) {
            queue.push({WindowInputEvent::Kind::Key, code, action, 0, 0});
            if (action != GLFW_REPEAT) test_support::HeadlessImGui::key(code, action == GLFW_PRESS);
        }
    }

    qrv_test::FakeTextures textures;
    qrv_test::HeadlessImGui gui{ImVec2(1280, 800)};
    interaction::WindowInputQueue queue;
    App app{AppInputs{}};
    uint64_t frames_ = 0;
};

TEST_F(DialogTapKeys, EscapeTappedWithinOneFrameClosesAbout) {
    app.dialogs.about.open_dialog();
    settle();
    ASSERT_TRUE(app.dialogs.about.open);
    keys(GLFW_KEY_ESCAPE, {GLFW_PRESS, GLFW_RELEASE});
    frame();
    EXPECT_FALSE(app.dialogs.about.open);
}

TEST_F(DialogTapKeys, EnterTappedWithinOneFrameConfirmsTheCylindersDialog) {
    ui::cylinders_dialog::open(app.dialogs.cylinders);
    settle();
    ASSERT_TRUE(app.dialogs.cylinders.open);
    keys(GLFW_KEY_ENTER, {GLFW_PRESS, GLFW_RELEASE});
    frame();
    EXPECT_FALSE(app.dialogs.cylinders.open);
    EXPECT_TRUE(app.dialogs.cylinders.error.empty()) << app.dialogs.cylinders.error;
}

// A press the key state shows as well is one press, also when the queue hands the key to the
// canvas a frame late (keys after a click wait for the next frame); holding and repeating the
// key adds none, and a tap while no dialog polls is not kept for one opened later.
TEST_F(DialogTapKeys, EachPressCountsOnce) {
    app.dialogs.about.open_dialog();
    settle();
    for (const int action : {GLFW_PRESS, GLFW_RELEASE}) {
        queue.push({WindowInputEvent::Kind::MouseButton, GLFW_MOUSE_BUTTON_MIDDLE, action, 0, 0});
    }
    keys(GLFW_KEY_ESCAPE, {GLFW_PRESS});  // held across the frame
    frame();
    EXPECT_FALSE(app.dialogs.about.open);

    app.dialogs.about.open_dialog();
    frame();  // the queue's held-back Escape press goes to the canvas now
    keys(GLFW_KEY_ESCAPE, {GLFW_REPEAT, GLFW_REPEAT});
    settle();
    keys(GLFW_KEY_ESCAPE, {GLFW_RELEASE});
    settle();
    EXPECT_TRUE(app.dialogs.about.open);

    app.dialogs.about.open = false;
    settle();
    keys(GLFW_KEY_ESCAPE, {GLFW_PRESS, GLFW_RELEASE});
    frame();
    app.dialogs.about.open_dialog();
    settle();
    EXPECT_TRUE(app.dialogs.about.open);
}

}  // namespace
}  // namespace app
