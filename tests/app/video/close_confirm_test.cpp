// The close question's content: a click on each of its two buttons reports that choice, in a
// GUI context without a window.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/video/close_confirm.hpp"
#include "i18n/messages.hpp"
#include "support/headless_imgui.hpp"

namespace app {
namespace {

TEST(VideoCloseConfirm, EachButtonReportsItsChoice) {
    i18n::messages::set_locale("en");
    test_support::HeadlessImGui gui;
    ImVec2 add_at{};
    ImVec2 discard_at{};
    VideoCloseChoice choice = VideoCloseChoice::None;
    auto body = [&] {
        ImGui::SetNextWindowPos({20, 20});
        ImGui::Begin("question", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        add_at = ImGui::GetCursorScreenPos();
        choice = video_close_confirm_buttons();
        discard_at = ImGui::GetItemRectMin();
        ImGui::End();
    };
    gui.frame(body);
    gui.frame(body);
    EXPECT_EQ(choice, VideoCloseChoice::None);

    std::vector<VideoCloseChoice> seen;
    auto record = [&] {
        body();
        if (choice != VideoCloseChoice::None) seen.push_back(choice);
    };
    gui.click({add_at.x + 4, add_at.y + 4}, record);
    gui.click({discard_at.x + 4, discard_at.y + 4}, record);
    EXPECT_EQ(seen, (std::vector<VideoCloseChoice>{VideoCloseChoice::AddToCase, VideoCloseChoice::Discard}));

    // The whole content: the question wrapped at 400 points above the buttons.
    float width = 0.0f;
    auto content = [&] {
        ImGui::Begin("content", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        choice = video_close_confirm_body();
        width = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
        ImGui::End();
    };
    gui.frame(content);
    gui.frame(content);  // an auto-sized window takes its size from the frame before
    EXPECT_GE(width, 400.0f);
    EXPECT_EQ(choice, VideoCloseChoice::None);
}

}  // namespace
}  // namespace app
