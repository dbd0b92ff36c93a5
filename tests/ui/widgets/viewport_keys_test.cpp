// The one-shot Escape and Enter test in a GUI context without a window: presses are counted
// once per key-down, only for a focused window, with one memory shared by all windows.

#include "ui/widgets/viewport_keys.hpp"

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
    // Pressed while B has the focus: A, though first to poll, neither gets it nor uses it up;
    // B does. Holding it while focus moves to A yields nothing.
    HeadlessImGui::key(GLFW_KEY_ENTER, true);
    EXPECT_EQ(poll_in_both(ImGuiKey_Enter, false), (std::vector<bool>{false, true}));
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

// Presses the window reported since the last frame, with the key state the frame shows.
TEST_F(ViewportKeys, ReportedPressesCountOnceWhetherTheKeyStateShowsThemOrNot) {
    struct Case {
        const char* name;
        int code;           // the key the window reports pressed
        bool still_down;    // the key state at the frame: held, or released again
        bool escape, enter; // the first frame's answers
    };
    const Case cases[] = {
        {"escape tapped", GLFW_KEY_ESCAPE, false, true, false},
        {"escape held", GLFW_KEY_ESCAPE, true, true, false},
        {"enter tapped", GLFW_KEY_ENTER, false, false, true},
        {"keypad enter tapped", GLFW_KEY_KP_ENTER, false, false, true},
        {"other key", GLFW_KEY_TAB, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessImGui::key(c.code, c.still_down);
        const int codes[] = {c.code};
        std::pair<bool, bool> first;
        gui.frame([&] {
            note_window_key_presses(codes);
            ImGui::SetNextWindowFocus();
            ImGui::Begin("Dialog");
            first = {viewport_key_pressed(ImGuiKey_Escape), viewport_key_pressed(ImGuiKey_Enter)};
            ImGui::End();
        });
        EXPECT_EQ(first, std::make_pair(c.escape, c.enter));
        EXPECT_EQ(poll_focused(), std::make_pair(false, false));  // nothing left for the next frame
        HeadlessImGui::key(c.code, false);
        poll_focused();
    }
}

TEST_F(ViewportKeys, AReportedPressGoesToTheFirstPollAndIsReplacedByTheNextFrames) {
    const int escape[] = {GLFW_KEY_ESCAPE};
    std::vector<bool> out;
    const auto both = [&](bool a_focused) {
        out.clear();
        gui.frame([&] {
            note_window_key_presses(escape);
            for (const char* name : {"A", "B"}) {
                if ((name[0] == 'A') == a_focused) ImGui::SetNextWindowFocus();
                ImGui::Begin(name);
                out.push_back(viewport_key_pressed(ImGuiKey_Escape));
                ImGui::End();
            }
        });
    };
    both(false);  // B takes the focus
    // B has the focus but A polls first: the press is B's, as with a key the key state shows.
    both(false);
    EXPECT_EQ(out, (std::vector<bool>{false, true}));
    both(true);
    EXPECT_EQ(out, (std::vector<bool>{true, false}));

    // Reported in a frame nobody polled, then a frame with nothing reported.
    gui.frame([&] { note_window_key_presses(escape); });
    bool pressed = true;
    gui.frame([&] {
        note_window_key_presses({});
        pressed = viewport_key_pressed(ImGuiKey_Escape);
    });
    EXPECT_FALSE(pressed);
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
