// The ImGui adapter in a GUI context without a renderer or a window: key chords become the
// clipboard gestures the handler expects, typed characters become UTF-8 text.

#include "interaction/imgui_input_adapter.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <gtest/gtest.h>

namespace interaction {
namespace {

class ImGuiAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {800, 600};
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame with `keys` going down (after a frame with every key up), Ctrl (and Shift)
    // held and `chars` typed.
    CanvasInput frame(std::initializer_list<int> keys, bool shift = false, imgui_input::AdapterOptions opt = {},
                      std::initializer_list<ImWchar> chars = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& k : io.KeysDown) k = false;
        io.DeltaTime = 0.016f;
        ImGui::NewFrame();
        ImGui::EndFrame();
        for (int k : keys) io.KeysDown[k] = true;
        for (ImWchar c : chars) io.AddInputCharacter(c);
        io.KeyCtrl = true;
        io.KeyShift = shift;
        io.DeltaTime = 0.016f;
        ImGui::NewFrame();
        CanvasInput in = imgui_input::read_frame(opt);
        ImGui::EndFrame();
        return in;
    }
};

TEST_F(ImGuiAdapter, ClipboardChordsBecomeGestures) {
    auto copy = frame({GLFW_KEY_C});
    EXPECT_TRUE(copy.copy);
    EXPECT_TRUE(copy.key_presses.empty());

    auto cut = frame({GLFW_KEY_X});
    EXPECT_TRUE(cut.cut);

    auto strike = frame({GLFW_KEY_X}, /*shift=*/true);  // Ctrl+Shift+X stays a key for strikethrough
    EXPECT_FALSE(strike.cut);
    ASSERT_EQ(strike.key_presses.size(), 1u);
    EXPECT_EQ(strike.key_presses[0].key, Key::X);
    EXPECT_TRUE(strike.key_presses[0].mods.shift);

    ImGui::SetClipboardText("");
    auto empty_paste = frame({GLFW_KEY_V});
    EXPECT_FALSE(empty_paste.paste);
    EXPECT_TRUE(press_with(empty_paste, Key::V, true));

    ImGui::SetClipboardText("pasted");
    auto paste = frame({GLFW_KEY_V});
    EXPECT_EQ(paste.paste, "pasted");
    EXPECT_TRUE(paste.key_presses.empty());
}

TEST_F(ImGuiAdapter, TypedCharactersAreOneUtf8TextEvent) {
    // A tab is a control character: it arrives as a key, not as text.
    auto in = frame({}, false, {}, {'a', 0x00E9, '\t'});
    ASSERT_EQ(in.text.size(), 1u);
    EXPECT_EQ(in.text[0], "a\xc3\xa9");
}

TEST_F(ImGuiAdapter, KeyboardOfAnotherWindowStaysThere) {
    auto in = frame({GLFW_KEY_DELETE, GLFW_KEY_C}, false, {.keyboard_to_canvas = false}, {'a'});
    EXPECT_TRUE(in.key_presses.empty());
    EXPECT_TRUE(in.text.empty());
    EXPECT_FALSE(in.copy);
    EXPECT_TRUE(in.modifiers.ctrl);
}

}  // namespace
}  // namespace interaction
