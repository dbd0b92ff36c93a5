// The bottom bar and the offline notice in an ImGui context without a renderer: what the bar
// lays out in each state, a click on the fit button, and where the notice sits.

#include "ui/bottom_bar.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "i18n/messages.hpp"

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

// The notice keeps the template's labels readable: a label where its box would be takes the box
// down below it (and below a second label it would cover there); a label beside the box leaves
// it where it is.
TEST(BottomBar, OfflineNoticeGoesBelowTheLabelsItWouldCover) {
    using interaction::RectF;
    const struct {
        const char* what;
        std::vector<RectF> labels;
        float top;
    } rows[] = {
        {"no label", {}, 60},
        {"a label beside it", {{{10, 70}, {40, 88}}}, 60},
        {"a label under it", {{{420, 76}, {450, 90}}}, 96},
        {"under it, and another below that", {{{420, 76}, {450, 90}}, {{400, 100}, {430, 114}}}, 120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Gui gui;
        ui::NoticeArea area{0.0f, 48.0f, 836.0f, row.labels};
        ImRect box;
        for (int frame = 0; frame < 2; ++frame) {
            gui.frame({"Ready"}, [&] {
                ui::backdrop_offline_notice(area);
                box = ImGui::FindWindowByName("##backdrop_offline_note")->Rect();
            });
        }
        EXPECT_FLOAT_EQ(box.Min.y, row.top);
        EXPECT_NEAR(box.GetCenter().x, 418, 1);
        for (const RectF& l : row.labels) EXPECT_FALSE(box.Overlaps({l.min.x, l.min.y, l.max.x, l.max.y}));
    }
}

// In every language and in every frame the notice's text, laid out at 12 points, lies whole
// inside its box: on one line where the area is wide enough, wrapped within the area where not.
TEST(BottomBar, OfflineNoticeShowsItsWholeTextInEveryLanguage) {
    struct English {
        ~English() { i18n::messages::set_locale("en"); }
    } back_to_english;
    for (const char* locale : {"pt_BR", "en", "es", "it"}) {
        i18n::messages::set_locale(locale);
        for (const float width : {836.0f, 180.0f}) {
            SCOPED_TRACE(std::string(locale) + " in " + std::to_string(static_cast<int>(width)) + " points");
            Gui gui;
            const ui::NoticeArea area{100.0f, 48.0f, 100.0f + width};
            for (int frame = 0; frame < 6; ++frame) {
                ImRect box;
                ImVec2 text;  // extent of what the frame laid out
                ImVec2 padding;
                gui.frame({"Ready"}, [&] {
                    ui::backdrop_offline_notice(area);
                    const ImGuiWindow* w = ImGui::FindWindowByName("##backdrop_offline_note");
                    box = w->Rect();
                    padding = w->WindowPadding;
                    text = {w->DC.CursorMaxPos.x - w->DC.CursorStartPos.x,
                            w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y};
                });
                if (frame == 0) continue;  // the box is fitted to its text from the next frame
                SCOPED_TRACE("frame " + std::to_string(frame));
                EXPECT_LE(text.x, box.GetWidth() - 2.0f * padding.x + 0.5f) << "cut off at the right";
                EXPECT_LE(text.y, box.GetHeight() - 2.0f * padding.y + 0.5f) << "cut off at the bottom";
                EXPECT_GE(box.Min.x, area.left);
                EXPECT_LE(box.Max.x, area.right);
                if (width > 400.0f) EXPECT_FLOAT_EQ(text.y, 12.0f) << "one line of 12-point text";
                else EXPECT_GE(text.y, 24.0f) << "wrapped";
            }
        }
    }
}

}  // namespace
