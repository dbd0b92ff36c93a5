// The window's keys through the application's own path (the event queue, the ImGui adapter, the
// canvas) in a GUI context without a window: a field of the text edit toolbar that is being
// typed into keeps its keys, so Delete and Escape do not reach the selected box.

#include "app/app.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "interaction/window_input_queue.hpp"
#include "ui/imgui_harness.hpp"

namespace app {
namespace {

using interaction::ActiveTool;

class AppKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        app.toolbar.context.upload = textures.uploader();
        elements::TextBox box;
        box.x = 300;
        box.y = 400;
        box.line_width = 200;
        box.font_size = 16;
        box.text = "note";
        app.canvas.drawing_state.text_boxes.push_back(box);
        app.canvas.select_text_box(0);
        app.canvas.active_tool = ActiveTool::TextBoxSelected;
    }
    void frame() {
        FrameContext ctx(nullptr, Clock::now(), 0.016, frames_++, false, &queue);
        app.update(ctx);
    }
    // A key pressed in one frame and released in the next, as GLFW hands it both to the GUI
    // backend and to the window's queue.
    void key(int code) {
        for (const int action : {GLFW_PRESS, GLFW_RELEASE}) {
            queue.push({interaction::WindowInputEvent::Kind::Key, code, action, 0, 0});
            test_support::HeadlessImGui::key(code, action == GLFW_PRESS);
            gui.frame([&] { frame(); });
        }
    }
    static ImGuiWindow* text_toolbar() {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::string_view(w->Name).starts_with("##text_edit_toolbar") && w->Active) return w;
        }
        return nullptr;
    }

    qrv_test::FakeTextures textures;
    qrv_test::HeadlessImGui gui{ImVec2(1280, 800)};
    interaction::WindowInputQueue queue;
    App app{AppInputs{}};
    uint64_t frames_ = 0;
};

TEST_F(AppKeyboard, KeysTypedIntoAToolbarFieldStayThere) {
    gui.move_to({900, 700});  // over the canvas, away from the toolbar
    for (int i = 0; i < 3; ++i) gui.frame([&] { frame(); });
    ImGuiWindow* bar = text_toolbar();
    ASSERT_NE(bar, nullptr);

    // Find the size field by moving the pointer along the toolbar's row.
    const ImGuiID size_field = bar->GetID("##size");
    std::optional<ImVec2> at;
    for (float x = bar->Pos.x + 2; x < bar->Pos.x + bar->Size.x && !at; x += 4) {
        const ImVec2 p{x, bar->Pos.y + bar->Size.y / 2};
        gui.move_to(p);
        gui.frame([&] { frame(); });
        if (GImGui->HoveredId == size_field) at = p;
    }
    ASSERT_TRUE(at);

    // A double click turns the field into a text field, which has the keyboard from then on.
    gui.click(*at, [&] { frame(); });
    gui.click(*at, [&] { frame(); });
    ASSERT_EQ(GImGui->ActiveId, size_field);
    key(GLFW_KEY_DELETE);
    key(GLFW_KEY_ESCAPE);
    ASSERT_EQ(app.canvas.drawing_state.text_boxes.size(), 1u);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::TextBoxSelected);
    EXPECT_EQ(app.canvas.canvas_input.selected_text_box, 0u);

    // The field has let the keyboard go (Escape left it): Delete is the canvas's again.
    EXPECT_EQ(GImGui->ActiveId, 0u);
    key(GLFW_KEY_DELETE);
    EXPECT_TRUE(app.canvas.drawing_state.text_boxes.empty());
}

// Typing into a box, then a click on empty canvas: editing ends there (the box keeps its text
// and is let go), and keys no longer reach it.
TEST_F(AppKeyboard, AClickElsewhereLeavesTextEditing) {
    auto& box = app.canvas.drawing_state.text_boxes[0];
    box.editing = true;
    box.cursor = 4;
    app.canvas.active_tool = ActiveTool::EditText;
    gui.move_to({900, 650});
    gui.frame([&] { frame(); });
    queue.push({interaction::WindowInputEvent::Kind::Char, 0, 0, 0, U'!'});
    gui.frame([&] { frame(); });
    ASSERT_EQ(box.text, "note!");

    gui.click({900, 650}, [&] { frame(); });
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
    EXPECT_FALSE(box.editing);
    EXPECT_FALSE(app.canvas.canvas_input.selected_text_box);
    queue.push({interaction::WindowInputEvent::Kind::Char, 0, 0, 0, U'?'});
    gui.frame([&] { frame(); });
    EXPECT_EQ(box.text, "note!");
}

// A circle drawn by dragging stays selected when the button goes up, so a Delete right after
// removes it; a Delete that came with the release waits for the frame after the drop.
TEST_F(AppKeyboard, DeleteRightAfterDrawingACircleRemovesIt) {
    app.canvas.select_text_box(std::nullopt);
    app.canvas.active_tool = ActiveTool::InsertCircle;
    gui.move_to({700, 500});
    gui.frame([&] { frame(); });
    gui.set_button(true);
    queue.push({interaction::WindowInputEvent::Kind::MouseButton, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0, 0});
    gui.frame([&] { frame(); });
    for (const float x : {720.0f, 760.0f, 800.0f}) {
        gui.move_to({x, 560});
        gui.frame([&] { frame(); });
    }
    gui.set_button(false);
    queue.push({interaction::WindowInputEvent::Kind::MouseButton, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0, 0});
    queue.push({interaction::WindowInputEvent::Kind::Key, GLFW_KEY_DELETE, GLFW_PRESS, 0, 0});
    queue.push({interaction::WindowInputEvent::Kind::Key, GLFW_KEY_DELETE, GLFW_RELEASE, 0, 0});
    gui.frame([&] { frame(); });
    ASSERT_EQ(app.canvas.drawing_state.circles.size(), 1u);
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::CircleSelected);
    gui.frame([&] { frame(); });
    EXPECT_TRUE(app.canvas.drawing_state.circles.empty());
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
}

// Keys pressed and released between two frames, as a quick typist or a script makes them: the
// toolkit never sees them down, the canvas still gets each one.
TEST_F(AppKeyboard, AQuickEscapeLeavesTheReluctorPlacementAfterTheDialog) {
    app.canvas.active_tool = ActiveTool::None;
    app.canvas.select_text_box(std::nullopt);
    gui.move_to({600, 500});
    app.dialogs.reluctor_wheel.result = ui::ReluctorWheelCounts{60, 2};
    gui.frame([&] { frame(); });
    gui.frame([&] { frame(); });
    ASSERT_EQ(app.canvas.active_tool, ActiveTool::PlaceReluctorMarker);
    queue.push({interaction::WindowInputEvent::Kind::Key, GLFW_KEY_ESCAPE, GLFW_PRESS, 0, 0});
    queue.push({interaction::WindowInputEvent::Kind::Key, GLFW_KEY_ESCAPE, GLFW_RELEASE, 0, 0});
    gui.frame([&] { frame(); });
    EXPECT_EQ(app.canvas.active_tool, ActiveTool::None);
    EXPECT_TRUE(app.canvas.status_hint.empty());
}

}  // namespace
}  // namespace app
