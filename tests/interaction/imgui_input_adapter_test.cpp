// The ImGui adapter in a GUI context without a renderer or a window: the window's key and
// character events of a frame become canvas events in their order (key chords become the
// clipboard gestures the handler expects, each typed character one text event), and a text
// field being edited through real ImGui input keeps the keyboard from the canvas.

#include "interaction/imgui_input_adapter.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_imgui.hpp"

namespace interaction {
namespace {

using Kind = InputEvent::Kind;

WindowInputEvent key(int code, int mods = 0, int action = GLFW_PRESS) {
    return {WindowInputEvent::Kind::Key, code, action, mods, 0};
}
WindowInputEvent chr(char32_t c) { return {WindowInputEvent::Kind::Char, 0, 0, 0, c}; }
WindowInputEvent button(int action) { return {WindowInputEvent::Kind::MouseButton, 0, action, 0, 0}; }

class ImGuiAdapter : public ::testing::Test {
protected:
    // One frame reading `events`.
    CanvasInput frame(const std::vector<WindowInputEvent>& events, imgui_input::AdapterOptions opt = {}) {
        CanvasInput in;
        gui.frame([&] { in = imgui_input::read_frame(opt, events); });
        return in;
    }

    test_support::HeadlessImGui gui{{800, 600}};
};

TEST_F(ImGuiAdapter, EveryPressOfAFrameArrivesInOrder) {
    // 'a' and 'b' typed, Home, then Right five times (the last one held and repeating), all in
    // one frame, with each key's release in between.
    std::vector<WindowInputEvent> burst{key(GLFW_KEY_A), chr('a'), key(GLFW_KEY_A, 0, GLFW_RELEASE),
                                        key(GLFW_KEY_B), chr('b'), key(GLFW_KEY_B, 0, GLFW_RELEASE),
                                        key(GLFW_KEY_HOME),        key(GLFW_KEY_HOME, 0, GLFW_RELEASE)};
    for (int i = 0; i < 4; ++i) {
        burst.push_back(key(GLFW_KEY_RIGHT));
        burst.push_back(key(GLFW_KEY_RIGHT, 0, GLFW_RELEASE));
    }
    burst.push_back(key(GLFW_KEY_RIGHT, 0, GLFW_REPEAT));
    const CanvasInput in = frame(burst);

    // A and B are canvas keys too (for Ctrl+A and Ctrl+B): their presses come before the text.
    std::vector<std::string> seen;
    for (const InputEvent& e : in.events) {
        if (e.kind == Kind::Text) seen.push_back(e.text);
        if (e.is_press(Key::Home)) seen.emplace_back("Home");
        if (e.is_press(Key::ArrowRight)) seen.emplace_back("Right");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "Home", "Right", "Right", "Right", "Right", "Right"}));
}

TEST_F(ImGuiAdapter, ClipboardChordsBecomeGestures) {
    const int ctrl = GLFW_MOD_CONTROL;
    ImGui::SetClipboardText("pasted");
    const CanvasInput in = frame({key(GLFW_KEY_C, ctrl), key(GLFW_KEY_X, ctrl), key(GLFW_KEY_X, ctrl | GLFW_MOD_SHIFT),
                                  key(GLFW_KEY_V, ctrl)});
    ASSERT_EQ(in.events.size(), 4u);
    EXPECT_EQ(in.events[0].kind, Kind::Copy);
    EXPECT_EQ(in.events[1].kind, Kind::Cut);
    // Ctrl+Shift+X stays a key for strikethrough.
    EXPECT_TRUE(in.events[2].is_press(Key::X, true, true));
    EXPECT_EQ(in.events[3].kind, Kind::Paste);
    EXPECT_EQ(in.events[3].text, "pasted");

    ImGui::SetClipboardText("");
    const CanvasInput empty = frame({key(GLFW_KEY_V, ctrl)});
    ASSERT_EQ(empty.events.size(), 1u);
    EXPECT_TRUE(empty.events[0].is_press(Key::V, true));
}

TEST_F(ImGuiAdapter, EachTypedCharacterIsOneUtf8TextEvent) {
    // A tab is a control character: it arrives as a key, not as text. A button event in the
    // middle is the pointer's, not a key.
    const CanvasInput in = frame({chr('a'), button(GLFW_PRESS), chr(0x00E9), chr('\t'), chr(0x1F600)});
    ASSERT_EQ(in.events.size(), 3u);
    EXPECT_EQ(in.events[0].text, "a");
    EXPECT_EQ(in.events[1].text, "\xc3\xa9");
    EXPECT_EQ(in.events[2].text, "\xf0\x9f\x98\x80");
}

TEST_F(ImGuiAdapter, KeyboardOfAnotherWindowStaysThere) {
    ImGui::GetIO().KeyCtrl = true;
    const CanvasInput in = frame({key(GLFW_KEY_DELETE), key(GLFW_KEY_C, GLFW_MOD_CONTROL), chr('a')},
                                 {.keyboard_to_canvas = false});
    EXPECT_TRUE(in.events.empty());
    EXPECT_TRUE(in.modifiers.ctrl);
}

// A drag value of the kind the text toolbar's size field is: a double click turns it into a
// text field, which then has the keyboard until it is left.
TEST_F(ImGuiAdapter, ATextFieldBeingEditedKeepsTheKeyboard) {
    int value = 16;
    ImVec2 centre;
    auto field = [&] {
        ImGui::SetNextWindowPos({100, 100});
        ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::SetNextItemWidth(50.0f);
        ImGui::DragInt("##size", &value, 1.0f, 8, 50);
        const ImVec2 a = ImGui::GetItemRectMin();
        const ImVec2 b = ImGui::GetItemRectMax();
        centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        ImGui::End();
    };
    CanvasInput in;
    std::vector<WindowInputEvent> events;
    auto body = [&] {
        in = imgui_input::read_frame({}, events);
        events.clear();
        field();
    };
    gui.frame(body);
    gui.frame(body);
    EXPECT_FALSE(in.widget_has_keyboard_focus);

    // A double click on the field, as the toolkit sees it.
    gui.click(centre, body);
    gui.click(centre, body);
    events = {key(GLFW_KEY_DELETE)};
    gui.frame(body);
    EXPECT_TRUE(in.widget_has_keyboard_focus);
    EXPECT_EQ(in.events.size(), 1u);  // the adapter reads them; the canvas leaves them alone

    // Enter leaves the field; from the frame after, keys are the canvas's again.
    test_support::HeadlessImGui::key(GLFW_KEY_ENTER, true);
    gui.frame(body);
    test_support::HeadlessImGui::key(GLFW_KEY_ENTER, false);
    gui.frame(body);
    gui.frame(body);
    EXPECT_FALSE(in.widget_has_keyboard_focus);
}

}  // namespace
}  // namespace interaction
