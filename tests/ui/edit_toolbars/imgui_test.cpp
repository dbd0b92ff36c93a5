// The three toolbars built in an ImGui context without a renderer: they show only for a valid
// selection, and report the pointer over them (the text toolbar only while the box is merely
// selected).

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "canvas/font_faces.hpp"
#include "settings/store.hpp"
#include "ui/edit_toolbars/arrow.hpp"
#include "ui/edit_toolbars/circle.hpp"
#include "ui/edit_toolbars/text.hpp"

namespace ui {
namespace {

using interaction::ActiveTool;

class ToolbarsInImGui : public ::testing::Test {
protected:
    void SetUp() override {
        settings::store().replace(settings::Settings::defaults());
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

        elements::Arrow a;
        a.x1 = 100;
        a.y1 = 200;
        a.x2 = 300;
        a.y2 = 250;
        c.drawing_state.arrows.push_back(a);
        elements::Circle circle;
        circle.x = 400;
        circle.y = 400;
        circle.width = 100;
        circle.height = 80;
        circle.color = util::Rgba8{255, 128, 0, 255};
        c.drawing_state.circles.push_back(circle);
        elements::TextBox b;
        b.text = "abc";
        b.x = 100;
        b.y = 600;
        b.font_size = 16;
        c.drawing_state.text_boxes.push_back(b);
    }
    void TearDown() override {
        ImGui::DestroyContext(ctx_);
        settings::store().replace(settings::Settings::defaults());
    }

    // Frames with the pointer at `p`, until the auto-sized areas have their size and hover.
    template <class Show>
    ToolbarResult frames(canvas::Vec2 p, Show show) {
        ToolbarResult r;
        for (int i = 0; i < 4; ++i) {
            ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
            ImGui::NewFrame();
            r = show();
            ImGui::Render();
        }
        return r;
    }

    ImGuiContext* ctx_ = nullptr;
    interaction::CanvasState c;
};

TEST_F(ToolbarsInImGui, ShowOnlyForAValidSelection) {
    auto r = frames({110, 160}, [&] { return arrow_edit_toolbar::show(c, {}); });
    EXPECT_FALSE(r.hovered);
    c.canvas_input.selected_arrow = 5;
    r = frames({110, 160}, [&] { return arrow_edit_toolbar::show(c, {}); });
    EXPECT_FALSE(r.hovered);
    c.canvas_input.selected_arrow = 0;
    r = frames({110, 160}, [&] { return arrow_edit_toolbar::show(c, {}); });  // toolbar at (100, 156)
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);

    c.canvas_input.selected_circle = 0;
    r = frames({405, 360}, [&] { return circle_edit_toolbar::show(c, {}); });
    EXPECT_TRUE(r.hovered);
}

TEST_F(ToolbarsInImGui, TextToolbarReportsThePointerOnlyWhileTheBoxIsSelected) {
    c.select_text_box(0);
    c.active_tool = ActiveTool::TextBoxSelected;
    auto r = frames({105, 555}, [&] { return text_edit_toolbar::show(c, {}, nullptr); });
    EXPECT_TRUE(r.hovered);
    c.active_tool = ActiveTool::EditText;
    c.drawing_state.text_boxes[0].editing = true;
    r = frames({105, 555}, [&] { return text_edit_toolbar::show(c, {}, nullptr); });
    EXPECT_FALSE(r.hovered);
    EXPECT_FALSE(c.canvas_input.toolbar_changed);
    EXPECT_TRUE(c.text_history.undo_stack().empty());
}

// A box near the window's right and bottom edges: its toolbar, wider than the room right of
// the box, is moved left and up until all of it lies inside the window.
TEST_F(ToolbarsInImGui, ToolbarsStayInsideTheWindow) {
    auto& box = c.drawing_state.text_boxes[0];
    box.x = 960;
    box.y = 790;
    c.select_text_box(0);
    c.active_tool = ActiveTool::TextBoxSelected;
    (void)frames({0, 0}, [&] { return text_edit_toolbar::show(c, {}, nullptr); });
    const ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string_view(w->Name).starts_with("##text_edit_toolbar") && w->Active) area = w;
    }
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->Size.x, 40.0f);
    EXPECT_NEAR(area->Pos.x + area->Size.x, 1000.0f, 0.5f);
    EXPECT_LE(area->Pos.y + area->Size.y, 800.0f);
    EXPECT_GE(area->Pos.x, 0.0f);
}

// The canvas faces live in an atlas of their own: the style toggles' letters, drawn in those
// faces, bind that atlas's texture.
TEST_F(ToolbarsInImGui, TextToolbarDrawsItsLettersFromTheFacesOwnAtlas) {
    ImFontAtlas face_atlas;
    ImFont* font = face_atlas.AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    face_atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    const auto face_texture = reinterpret_cast<ImTextureID>(intptr_t{42});
    face_atlas.SetTexID(face_texture);
    canvas::FontFaces faces;
    faces.set(canvas::kLabelFace, font);

    c.select_text_box(0);
    c.active_tool = ActiveTool::TextBoxSelected;
    (void)frames({0, 0}, [&] { return text_edit_toolbar::show(c, {}, &faces); });
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    size_t face_commands = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
            if (cmd.TextureId == face_texture && cmd.ElemCount > 0) ++face_commands;
        }
    }
    EXPECT_GT(face_commands, 0u);
}

}  // namespace
}  // namespace ui
