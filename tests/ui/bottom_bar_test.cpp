// The bottom bar and the offline notice in an ImGui context without a renderer: what the bar
// lays out in each state, a click on the fit button, and where the notice sits.

#include "ui/bottom_bar.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>

namespace {

class Gui {
public:
    Gui() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {1000, 700};
        io.IniFilename = nullptr;
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~Gui() { ImGui::DestroyContext(ctx_); }

    // One frame with the bar inside a window at the bottom; returns its clicks.
    ui::BottomBarClicks frame(const ui::BottomBarView& view, std::function<void()> extra = {}) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 660});
        ImGui::SetNextWindowSize({1000, 40});
        ImGui::Begin("bottom", nullptr, ImGuiWindowFlags_NoDecoration);
        const ui::BottomBarClicks clicks = ui::bottom_bar(view);
        last_item_min = ImGui::GetItemRectMin();
        last_item_max = ImGui::GetItemRectMax();
        items = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x;
        ImGui::End();
        if (extra) extra();
        ImGui::EndFrame();
        return clicks;
    }

    ImVec2 last_item_min, last_item_max;
    float items = 0;  // right end of the row

private:
    ImGuiContext* ctx_;
};

TEST(BottomBar, RowGrowsWithTheBackdropAndTheFitButtonClicks) {
    Gui gui;
    gui.frame({"Ready"});
    const float status_only = gui.items;
    gui.frame({"Ready", false, true});
    const float video = gui.items;
    gui.frame({"Ready", true, false, false, true});
    const float image = gui.items;
    gui.frame({"Ready", true, false, true, true});
    const float locked = gui.items;
    EXPECT_LT(status_only, video) << "a video adds the separator and the fit button";
    EXPECT_LT(video, locked) << "an image adds its notice";
    EXPECT_LT(locked, image) << "unlocked, the close button too";

    // The fit button is the row's last item, 26 x 18 points: press and release on it.
    gui.frame({"Ready", true, false, false, true});
    const ImVec2 centre{(gui.last_item_min.x + gui.last_item_max.x) / 2, (gui.last_item_min.y + gui.last_item_max.y) / 2};
    EXPECT_FLOAT_EQ(gui.last_item_max.x - gui.last_item_min.x, 26);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre;
    gui.frame({"Ready", true, false, false, true});
    io.MouseDown[0] = true;
    EXPECT_FALSE(gui.frame({"Ready", true, false, false, true}).fit);
    io.MouseDown[0] = false;
    EXPECT_TRUE(gui.frame({"Ready", true, false, false, true}).fit);
    // Disabled (already the exact size): the same click does nothing.
    io.MouseDown[0] = true;
    gui.frame({"Ready", true, false, false, false});
    io.MouseDown[0] = false;
    EXPECT_FALSE(gui.frame({"Ready", true, false, false, false}).fit);
}

TEST(BottomBar, OfflineNoticeSitsAtTheTopCentreOfItsArea) {
    Gui gui;
    ImVec2 pos, size;
    const ui::NoticeArea area{0.0f, 48.0f, 836.0f};
    gui.frame({"Ready"}, [&] { ui::backdrop_offline_notice(area); });
    gui.frame({"Ready"}, [&] {
        ui::backdrop_offline_notice(area);
        ImGuiWindow* w = ImGui::FindWindowByName("##backdrop_offline_note");
        ASSERT_TRUE(w);
        pos = w->Pos;
        size = w->Size;
    });
    EXPECT_FLOAT_EQ(pos.y, 60);
    EXPECT_NEAR(pos.x + size.x / 2, 418, 1);
}

}  // namespace
