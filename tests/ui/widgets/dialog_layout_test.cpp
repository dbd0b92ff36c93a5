// The template dialogs' layout in a GUI context without a window: the grid measures as wide as
// its columns, a fitted window follows its content when the content changes, and a fitted
// window never cuts its title off.

#include "ui/widgets/dialog_layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <imgui_internal.h>

#include "support/headless_imgui.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace ui {
namespace {

using test_support::HeadlessImGui;

class DialogLayout : public ::testing::Test {
protected:
    // One frame of a window named `name` holding `body` in a group, as the dialogs lay out
    // theirs, then `after` with the group's size (where a dialog fits its window). Returns the
    // window's size in that frame and leaves the group's size in `measured`.
    ImVec2 frame(const char* name, const std::function<void()>& body,
                 const std::function<void(ImVec2)>& after = [](ImVec2) {}) {
        ImVec2 size;
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Appearing);
            ImGui::SetNextWindowSize(ImVec2(200, 150), ImGuiCond_Appearing);
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize);
            size = ImGui::GetWindowSize();
            ImGui::BeginGroup();
            body();
            ImGui::EndGroup();
            measured = ImGui::GetItemRectSize();
            after(measured);
            ImGui::End();
        });
        return size;
    }

    HeadlessImGui gui{{1200, 800}};
    ImVec2 measured;
};

TEST_F(DialogLayout, TheGridMeasuresAsWideAsItsColumnsNotAsTheWindow) {
    const auto grid = [] {
        if (begin_grid("##grid")) {
            grid_label("Label");
            ImGui::Dummy(ImVec2(300, 20));  // wider than the 200-point window
            end_grid();
        }
    };
    for (int n = 0; n < 3; ++n) frame("grid", grid);  // the columns settle after their first frame
    const float label = ImGui::CalcTextSize("Label").x;
    EXPECT_GE(measured.x, label + 300);  // so a window fitted to it shows the whole control
    EXPECT_LT(measured.x, label + 300 + 40);
}

TEST_F(DialogLayout, AFittedWindowFollowsItsContentAndOnlyThen) {
    ImVec2 content{100, 50};
    bool fit = true;
    const auto body = [&] { ImGui::Dummy(content); };
    const auto fit_after = [&](ImVec2 group) {
        fit_window_to_content(group, ImVec2(20, 40), fit);
        fit = false;
    };
    frame("follow", body, fit_after);
    ImVec2 size = frame("follow", body, fit_after);  // a new size shows from the next frame
    EXPECT_FLOAT_EQ(size.x, 120);
    EXPECT_FLOAT_EQ(size.y, app::dialog_outer_size({120, 90}).y);

    content = {100, 120};  // e.g. an error line came
    frame("follow", body, fit_after);
    size = frame("follow", body, fit_after);
    EXPECT_FLOAT_EQ(size.y, app::dialog_outer_size({120, 160}).y);

    // Unchanged content leaves a size set otherwise alone.
    gui.frame([] {
        ImGui::SetNextWindowSize(ImVec2(333, 222));
        ImGui::Begin("follow");
        ImGui::End();
    });
    for (int n = 0; n < 2; ++n) size = frame("follow", body, fit_after);
    EXPECT_FLOAT_EQ(size.x, 333);
    EXPECT_FLOAT_EQ(size.y, 222);
}

TEST_F(DialogLayout, AFittedWindowShowsItsWholeTitle) {
    const char* title = "Insert reluctor wheel tooth counting markers";
    const std::string name = std::string(title) + "###dialog";
    const auto body = [] { ImGui::Dummy(ImVec2(60, 30)); };
    const auto fit = [](ImVec2 group) { fit_window_to_content(group, ImVec2(20, 40), true); };
    frame(name.c_str(), body, fit);
    const ImVec2 size = frame(name.c_str(), body, fit);
    // The title, the close button and the paddings around them.
    EXPECT_GT(size.x, ImGui::CalcTextSize(title).x + ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.x);
    // A short title leaves the content's width.
    frame("Ok###short", body, fit);
    EXPECT_FLOAT_EQ(frame("Ok###short", body, fit).x, 80);
}

}  // namespace
}  // namespace ui
