// Dialog windows in single-window mode: the work area in points, centring with the clamps, the
// settings applied only when they change, the close button as a request to the body, notices,
// and the layer that keeps the main window from taking input under a dialog.

#include "ui/widgets/dialog_viewport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <imgui_internal.h>

#include "support/headless_imgui.hpp"
#include "ui/about_dialog.hpp"
#include "ui/animation/engine_animation_dialog.hpp"
#include "ui/animation/waves_animation_dialog.hpp"
#include "ui/case_forms/edit_vehicle_dialog.hpp"
#include "ui/case_forms/open_target_dialog.hpp"
#include "ui/case_forms/save_case_dialog.hpp"
#include "ui/open_case/window.hpp"
#include "ui/updates/announcement_dialog.hpp"
#include "ui/updates/windows.hpp"

namespace app {
namespace {

using test_support::HeadlessImGui;

TEST(WorkArea, PixelsBecomePoints) {
    struct Case {
        const char* name;
        std::optional<PixelRect> system;
        float ppp;
        WorkArea expected;
    };
    const Case cases[] = {
        {"150 % scaling", PixelRect{0, 0, 1920, 1040}, 1.5f, {0, 0, 1280, 693.3333f}},
        {"origin scaled too", PixelRect{300, 30, 1000, 600}, 2.0f, {150, 15, 500, 300}},
        {"0.5 or less: pixels are points", PixelRect{10, 20, 800, 600}, 0.5f, {10, 20, 800, 600}},
        {"not a number: pixels are points", PixelRect{10, 20, 800, 600}, std::nanf(""), {10, 20, 800, 600}},
        {"query failed: the monitor size at 0, 0, unscaled", std::nullopt, 2.0f, {0, 0, 1600, 900}},
    };
    for (const auto& c : cases) {
        const WorkArea wa = work_area_rect(c.system, {1600, 900}, c.ppp);
        EXPECT_FLOAT_EQ(wa.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(wa.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(wa.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(wa.height, c.expected.height) << c.name;
    }
}

TEST(DialogPlacement, CentredInTheWorkAreaAndNeverBeforeItsOrigin) {
    const WorkArea wa{100, 50, 1000, 700};
    const ImVec2 settings = centre_in_work_area(wa, {789, 340});
    EXPECT_FLOAT_EQ(settings.x, 100 + (1000 - 789) / 2.0f);
    EXPECT_FLOAT_EQ(settings.y, 50 + (700 - 340) / 2.0f);
    // The timing simulator on a narrower work area: its left edge stays at the work area's.
    const ImVec2 wide = centre_in_work_area(wa, {1100, 550});
    EXPECT_FLOAT_EQ(wide.x, 100);
    EXPECT_FLOAT_EQ(wide.y, 50 + (700 - 550) / 2.0f);
}

TEST(DialogPlacement, KeptInsideTheMainWindow) {
    ScreenInfo s;
    s.monitor_size = ImVec2{1920, 1080};
    s.work_area_pixels = PixelRect{0, 0, 1920, 1040};
    s.display_size = {1344, 728};
    s.window_origin = {288, 156};  // the window centred at 0.7 of the work area

    // Centred on the screen, which is also the window's centre here.
    const ImVec2 p = dialog_position(s, {350, 220});
    EXPECT_FLOAT_EQ(p.x, (1920 - 350) / 2.0f - 288);
    EXPECT_FLOAT_EQ(p.y, (1040 - 220) / 2.0f - 156);

    // Window moved to the screen's right edge: the dialog comes inside it, at its left edge.
    s.window_origin = {1500, 156};
    EXPECT_FLOAT_EQ(dialog_position(s, {350, 220}).x, 0);
    // Window at the left: the dialog's right edge at the window's right edge.
    s.window_origin = {0, 0};
    s.display_size = {800, 600};
    EXPECT_FLOAT_EQ(dialog_position(s, {350, 220}).x, 800 - 350);
    // Larger than the window: its top-left corner.
    const ImVec2 big = dialog_position(s, {1100, 650});
    EXPECT_FLOAT_EQ(big.x, 0);
    EXPECT_FLOAT_EQ(big.y, 0);

    // Monitor unknown: centred in the window.
    s.monitor_size.reset();
    const ImVec2 c = dialog_position(s, {350, 220});
    EXPECT_FLOAT_EQ(c.x, (800 - 350) / 2.0f);
    EXPECT_FLOAT_EQ(c.y, (600 - 220) / 2.0f);
}

class DialogWindow : public ::testing::Test {
protected:
    HeadlessImGui gui{{1200, 800}};
    DialogPlacements placements;
    ScreenInfo screen = [] {
        ScreenInfo s;
        s.monitor_size = ImVec2{1200, 800};
        s.display_size = {1200, 800};
        return s;
    }();
    DialogWindowSettings settings{0x42, "Settings", {300, 200}};
    bool close_requested = false;
    bool open = true;  // the dialog's flag
    int body_runs = 0;
    std::optional<ImVec2> resize;  // asked for by the body in the next frame
    bool settling = false;         // what the last frame returned

    void show() {
        gui.frame([&] {
            settling = show_dialog_window(settings, screen, placements, open, [&](DialogWindowFrame& f) {
                close_requested = f.close_requested();
                ++body_runs;
                if (resize) f.request_inner_size(*std::exchange(resize, std::nullopt));
            });
        });
    }
    [[nodiscard]] ImGuiWindow* window() const {
        return ImGui::FindWindowByName(dialog_window_name(settings).c_str());
    }
};

TEST(DialogWindowIds, EveryDialogHasAWindowOfItsOwn) {
    // Two dialogs under one id would be one window: the one declared later lands inside the
    // other, behind its contents.
    const std::pair<const char*, uint64_t> ids[] = {
        {"about", ui::about_dialog::kViewportId},
        {"open target", ui::open_target_dialog::kViewportId},
        {"edit vehicle", ui::edit_vehicle_dialog::kViewportId},
        {"update available", ui::update_view::kUpdateAvailableViewportId},
        {"mandatory update", ui::update_view::kMandatoryUpdateViewportId},
        {"announcement", ui::announcement_dialog::kViewportId},
        {"engine animation", ui::engine_animation_dialog::kViewportId},
        {"save case", ui::save_case_dialog::kViewportId},
        {"waves animation", ui::waves_animation_dialog::kViewportId},
        {"waves help", ui::waves_animation_dialog::kHelpViewportId},
        {"case browser", ui::open_case_dialog::kViewportId},
    };
    for (size_t i = 0; i < std::size(ids); ++i) {
        for (size_t k = i + 1; k < std::size(ids); ++k) {
            EXPECT_NE(ids[i].second, ids[k].second) << ids[i].first << " and " << ids[k].first;
        }
    }
}

TEST_F(DialogWindow, AppearsCentredWithItsInnerSize) {
    show();
    ImGuiWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(body_runs, 1);
    const ImVec2 outer = dialog_outer_size(settings.inner_size);
    EXPECT_FLOAT_EQ(w->Size.x, 300);
    EXPECT_FLOAT_EQ(w->Size.y, outer.y);
    EXPECT_GT(outer.y, 200);  // the title bar comes on top of the inner size
    EXPECT_NEAR(w->Pos.x, (1200 - 300) / 2.0f, 0.5f);  // the GUI puts windows on whole points
    EXPECT_NEAR(w->Pos.y, (800 - outer.y) / 2.0f, 0.5f);
}

TEST_F(DialogWindow, AskForFramesUntilANewSizeHasShownAndStayed) {
    // The host draws a frame only when asked; a frame drawn mid-change would stay on the screen
    // (a scroll bar left over from before the fit).
    show();
    EXPECT_TRUE(settling);  // its first frame
    show();
    EXPECT_FALSE(settling);
    resize = ImVec2{300, 260};
    show();
    EXPECT_TRUE(settling);  // the new size shows in the next frame
    show();
    EXPECT_TRUE(settling);  // it changed since the last frame
    show();
    EXPECT_FALSE(settling);
    EXPECT_FLOAT_EQ(window()->Size.y, dialog_outer_size({300, 260}).y);
}

TEST_F(DialogWindow, AMovedDialogStaysUntilItsComputedPlaceChanges) {
    show();
    ImGui::SetWindowPos(dialog_window_name(settings).c_str(), {10, 20});
    show();
    show();
    EXPECT_FLOAT_EQ(window()->Pos.x, 10);
    // Another work area: the dialog is centred again.
    screen.work_area_pixels = PixelRect{0, 0, 1000, 800};
    show();
    EXPECT_FLOAT_EQ(window()->Pos.x, (1000 - 300) / 2.0f);
}

TEST_F(DialogWindow, ReopeningCentresItAgainAndANewTitleKeepsTheWindow) {
    show();
    ImGuiWindow* const first = window();
    ImGui::SetWindowPos(dialog_window_name(settings).c_str(), {10, 20});
    gui.frame([] {});  // not declared: closed
    settings.title = "Configurações";
    show();
    EXPECT_EQ(window(), first);
    EXPECT_FLOAT_EQ(window()->Pos.x, (1200 - 300) / 2.0f);
}

TEST_F(DialogWindow, ClosedByItsBodyAndOpenedInTheNextFrameItIsPlacedAndFocusedAfresh) {
    bool focused = false;
    auto draw = [&](bool close_now) {
        gui.frame([&] {
            show_dialog_window(settings, screen, placements, open, [&](DialogWindowFrame&) {
                focused = ImGui::IsWindowFocused();
                if (close_now) open = false;
            });
        });
    };
    draw(false);
    EXPECT_TRUE(focused);
    ImGui::SetWindowPos(dialog_window_name(settings).c_str(), {10, 20});
    draw(true);              // the body closes it (Escape, say) ...
    ImGui::SetWindowFocus(nullptr);  // ... and the keyboard went back to the main window
    open = true;             // opened again at once (F1)
    draw(false);
    EXPECT_TRUE(focused);
    EXPECT_FLOAT_EQ(window()->Pos.x, (1200 - 300) / 2.0f);
}

TEST_F(DialogWindow, TheCloseButtonIsARequestToTheBody) {
    show();
    show();
    ImGuiWindow* w = window();
    // The close button sits at the right end of the title bar.
    const ImVec2 button{w->Pos.x + w->Size.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5f,
                        w->Pos.y + w->TitleBarHeight() * 0.5f};
    HeadlessImGui::mouse(button, false);
    show();
    HeadlessImGui::mouse(button, true);
    show();
    HeadlessImGui::mouse(button, false);
    show();
    EXPECT_TRUE(close_requested);
    show();
    EXPECT_FALSE(close_requested);  // once per click; the window stays until the body closes it
}

TEST_F(DialogWindow, ANoticeClosesOnEscapeEnterOrItsCloseButton) {
    for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_ENTER}) {
        open = true;
        int content_runs = 0;
        HeadlessImGui::key(key, false);
        gui.frame([&] {
            show_dialog_window(settings, screen, placements, open, [&](DialogWindowFrame& f) {
                notice_viewport([&](bool&) { ++content_runs; }, open, f);
            });
        });
        EXPECT_TRUE(open);
        HeadlessImGui::key(key, true);
        gui.frame([&] {
            show_dialog_window(settings, screen, placements, open, [&](DialogWindowFrame& f) {
                notice_viewport([&](bool&) { ++content_runs; }, open, f);
            });
        });
        EXPECT_FALSE(open) << key;
        EXPECT_EQ(content_runs, 2);
        HeadlessImGui::key(key, false);
    }
    open = true;
    gui.frame([&] {
        show_dialog_window(settings, screen, placements, open,
                           [&](DialogWindowFrame&) { notice_viewport([](bool&) {}, open, DialogWindowFrame(true)); });
    });
    EXPECT_FALSE(open);
}

TEST_F(DialogWindow, TheMainWindowTakesNoPointerUnderADialog) {
    int clicks = 0;
    bool dialog_focused = false;
    auto draw = [&](bool dialog_open) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        if (ImGui::Button("press me", {120, 40})) ++clicks;
        ImGui::End();
        if (!dialog_open) return;
        block_main_window(placements);
        show_dialog_window(settings, screen, placements, open,
                           [&](DialogWindowFrame&) { dialog_focused = ImGui::IsWindowFocused(); });
    };
    const ImVec2 button{30, 20};
    HeadlessImGui::mouse(button, false);
    gui.frame([&] { draw(false); });
    gui.frame([&] { draw(false); });  // an auto-sized window shows from its second frame
    gui.click(button, [&] { draw(false); });
    EXPECT_EQ(clicks, 1);

    gui.frame([&] { draw(true); });
    gui.frame([&] { draw(true); });
    EXPECT_TRUE(dialog_focused);
    gui.click(button, [&] { draw(true); });
    gui.frame([&] { draw(true); });
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(dialog_focused);  // the click on the layer handed the focus back
}

TEST(TextHeight, WrappingAddsLines) {
    HeadlessImGui gui;
    float one = 0, many = 0;
    gui.frame([&] {
        one = text_height("short", 14, 480);
        many = text_height(std::string(400, 'w').insert(200, " "), 14, 480);
    });
    EXPECT_GT(one, 0);
    EXPECT_GT(many, one * 2);
}

}  // namespace
}  // namespace app
