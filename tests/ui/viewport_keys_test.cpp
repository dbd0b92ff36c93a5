// The one-shot Escape and Enter test in a GUI context without a window: presses are counted
// once per key-down, only for a focused window, with one memory shared by all windows.

#include "ui/viewport_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_imgui.hpp"

namespace app {
namespace {

using test_support::HeadlessImGui;

class ViewportKeys : public ::testing::Test {
protected:
    HeadlessImGui gui;

    // One frame with two windows, "A" (focused when `a_focused`) then "B"; each polls `key`.
    std::vector<bool> poll_in_both(ImGuiKey key, bool a_focused) {
        std::vector<bool> out;
        gui.frame([&] {
            if (a_focused) ImGui::SetNextWindowFocus();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::Begin("A");
            out.push_back(viewport_key_pressed(key));
            ImGui::End();
            if (!a_focused) ImGui::SetNextWindowFocus();
            ImGui::SetNextWindowPos({400, 0});
            ImGui::Begin("B");
            out.push_back(viewport_key_pressed(key));
            ImGui::End();
        });
        return out;
    }

    // One frame in which a focused window polls Escape and Enter, in that order.
    std::pair<bool, bool> poll_focused() {
        std::pair<bool, bool> out;
        gui.frame([&] {
            ImGui::SetNextWindowFocus();
            ImGui::Begin("Dialog");
            out.first = viewport_key_pressed(ImGuiKey_Escape);
            out.second = viewport_key_pressed(ImGuiKey_Enter);
            ImGui::End();
        });
        return out;
    }
};

TEST_F(ViewportKeys, HoldingAKeyGivesOnePress) {
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    EXPECT_TRUE(poll_focused().first);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(poll_focused().first) << "frame " << i;
    HeadlessImGui::key(GLFW_KEY_ESCAPE, false);
    EXPECT_FALSE(poll_focused().first);
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    EXPECT_TRUE(poll_focused().first);
}

TEST_F(ViewportKeys, EscapeAndEnterInOneFrameAreBothSeenAndBothRemembered) {
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    HeadlessImGui::key(GLFW_KEY_ENTER, true);
    EXPECT_EQ(poll_focused(), std::make_pair(true, true));
    EXPECT_EQ(poll_focused(), std::make_pair(false, false));
}

TEST_F(ViewportKeys, TheKeypadEnterIsEnter) {
    HeadlessImGui::key(GLFW_KEY_KP_ENTER, true);
    EXPECT_TRUE(poll_focused().second);
}

TEST_F(ViewportKeys, AWindowWithoutFocusGetsNothing) {
    HeadlessImGui::key(GLFW_KEY_ENTER, true);
    // A has the focus: it takes the press; B, polling after it, sees the key as already down.
    EXPECT_EQ(poll_in_both(ImGuiKey_Enter, true), (std::vector<bool>{true, false}));

    HeadlessImGui::key(GLFW_KEY_ENTER, false);
    poll_in_both(ImGuiKey_Enter, false);  // B takes the focus
    // Pressed while B has the focus: A (first to poll) records it and answers false; B then
    // sees it as held. Holding it while focus moves to A yields nothing either.
    HeadlessImGui::key(GLFW_KEY_ENTER, true);
    EXPECT_EQ(poll_in_both(ImGuiKey_Enter, false), (std::vector<bool>{false, false}));
    EXPECT_EQ(poll_in_both(ImGuiKey_Enter, true), (std::vector<bool>{false, false}));
}

TEST_F(ViewportKeys, OutsideAnyWindowTheFocusIsUnknownAndThePressCounts) {
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    bool pressed = false;
    gui.frame([&] { pressed = viewport_key_pressed(ImGuiKey_Escape); });
    EXPECT_TRUE(pressed);
}

TEST_F(ViewportKeys, OtherKeysAreNotAnsweredAndLeaveTheMemoryAlone) {
    HeadlessImGui::key(GLFW_KEY_TAB, true);
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    bool tab = true;
    gui.frame([&] { tab = viewport_key_pressed(ImGuiKey_Tab); });
    EXPECT_FALSE(tab);
    EXPECT_TRUE(poll_focused().first);  // the Escape memory was not touched by the Tab poll
}

TEST(ViewportKeysContexts, ANewContextStartsWithEmptyMemory) {
    {
        HeadlessImGui first;
        HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
        first.frame([] { (void)viewport_key_pressed(ImGuiKey_Escape); });
    }
    HeadlessImGui second;  // may reuse the first one's address
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    bool pressed = false;
    second.frame([&] { pressed = viewport_key_pressed(ImGuiKey_Escape); });
    EXPECT_TRUE(pressed);
}

}  // namespace
}  // namespace app
