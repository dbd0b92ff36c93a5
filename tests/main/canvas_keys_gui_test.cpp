// Keys typed faster than the frame rate, on a real window of a private X server: the X server
// delivers each press and release before the next frame, GLFW hands them to the window's
// callbacks, and the canvas still sees every press in order, one text event per character.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <X11/keysym.h>

#include <string>

#include "app/app.hpp"
#include "main/window_host.hpp"
#include "support/app_driver.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "x11_keyboard.hpp"

namespace {

using test_support::type_key;

TEST(CanvasKeysOnX, ABurstOfKeysWithinOneFrameReachesTheCanvasInOrder) {
    if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
    test_support::PrivateHome home;
    struct Seen {
        std::string after_burst;
        size_t caret_after_burst = 0;
        std::string after_undo;
    } seen;

    auto prepare = [](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        elements::TextBox box;
        box.x = 200;
        box.y = 200;
        box.line_width = 400;
        box.font_size = 16;
        box.text = "hello world";
        box.cursor = 11;
        box.editing = true;
        a.canvas.drawing_state.text_boxes.push_back(box);
        a.canvas.select_text_box(0);
        a.canvas.active_tool = interaction::ActiveTool::EditText;
    };
    const auto end = qrv_main::run_window(
        test_support::window_options(),
        test_support::driven(prepare, [&](app::App& a, app::FrameContext& f, int n) {
            GLFWwindow* w = f.window();
            const auto& box = a.canvas.drawing_state.text_boxes.at(0);
            switch (n) {
                case 5:
                    // All of it before the next poll: one frame's worth of input.
                    type_key(w, XK_a);
                    type_key(w, XK_b);
                    type_key(w, XK_Home);
                    for (int i = 0; i < 5; ++i) type_key(w, XK_Right);
                    break;
                case 8:
                    seen.after_burst = box.text;
                    seen.caret_after_burst = box.cursor;
                    type_key(w, XK_z, test_support::kControlMask);
                    break;
                case 11:
                    seen.after_undo = box.text;
                    f.close();
                    break;
                default: break;
            }
        }),
        app::AppInputs{});

    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(seen.after_burst, "hello worldab");
    EXPECT_EQ(seen.caret_after_burst, 5u);
    EXPECT_EQ(seen.after_undo, "hello worlda");  // one undo step per typed character
}

}  // namespace
