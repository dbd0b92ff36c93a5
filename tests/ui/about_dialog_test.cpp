// The About dialog in a GUI context without a window: closing by key or close button, the
// update-check button and its outcome line, the one fit to content, the storage bar.

#include "ui/about_dialog.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>

#include "i18n/messages.hpp"
#include "support/headless_imgui.hpp"

namespace ui::about_dialog {
namespace {

using test_support::HeadlessImGui;

class AboutDialog : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        state.open_dialog();
        info.version = "4.0.0-beta.19";
        info.build_id = "0123abcd";
        info.open_url = [this](const std::string& url) { opened.push_back(url); };
    }

    HeadlessImGui gui{{1200, 800}};
    app::DialogPlacements placements;
    app::ScreenInfo screen = [] {
        app::ScreenInfo s;
        s.monitor_size = ImVec2{1200, 800};
        s.display_size = {1200, 800};
        return s;
    }();
    AboutDialogState state;
    AboutInfo info;
    std::vector<std::string> opened;
    bool close_button = false;

    const app::DialogWindowSettings settings{kViewportId, "About", kInnerSize};

    void show() {
        gui.frame([&] {
            if (!state.open) return;
            app::show_dialog_window(settings, screen, placements, state.open, [&](app::DialogWindowFrame& f) {
                app::DialogWindowFrame frame(f.close_requested() || close_button);
                show_viewport(frame, state, info);
            });
        });
    }
    [[nodiscard]] ImGuiWindow* window() const {
        return ImGui::FindWindowByName(app::dialog_window_name(settings).c_str());
    }
    // Moves the pointer down the window's middle until the item `label` is under it.
    std::optional<ImVec2> find(const char* label) {
        const ImGuiID id = window()->GetID(label);
        for (float y = window()->Pos.y; y < window()->Pos.y + window()->Size.y; y += 2) {
            const ImVec2 p{window()->Pos.x + window()->Size.x * 0.5f, y};
            HeadlessImGui::mouse(p, false);
            show();
            if (ImGui::GetCurrentContext()->HoveredId == id) return p;
        }
        return std::nullopt;
    }
};

TEST_F(AboutDialog, EscapeEnterAndTheCloseButtonCloseIt) {
    for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_ENTER}) {
        state.open_dialog();
        show();
        EXPECT_TRUE(state.open);
        HeadlessImGui::key(key, true);
        show();
        EXPECT_FALSE(state.open) << key;
        // Still held when it opens again: no second close.
        state.open_dialog();
        show();
        EXPECT_TRUE(state.open) << key;
        HeadlessImGui::key(key, false);
    }
    close_button = true;
    show();
    EXPECT_FALSE(state.open);
}

TEST_F(AboutDialog, FitsItsContentOnceAfterOpening) {
    show();
    EXPECT_FALSE(state.resize_pending);
    show();  // the new size shows from the next frame
    const ImVec2 fitted = window()->Size;
    EXPECT_EQ(fitted.x, kInnerSize.x);  // the rows are narrower than the dialog
    EXPECT_GT(fitted.y, app::dialog_outer_size(kInnerSize).y);
    // Every row is inside the fitted window.
    const float inner = fitted.y - window()->TitleBarHeight() - ImGui::GetStyle().WindowPadding.y * 2;
    EXPECT_LE(window()->ContentSize.y, inner);
    show();
    EXPECT_EQ(window()->Size.y, fitted.y);
}

TEST_F(AboutDialog, TheCheckButtonAsksAndAnUpToDateOutcomeShowsUntilTheNextClick) {
    show();
    const auto button = find("Check for updates");
    ASSERT_TRUE(button);
    gui.click(*button, [&] {
        app::show_dialog_window(settings, screen, placements, state.open,
                                [&](app::DialogWindowFrame& f) { show_viewport(f, state, info); });
    });
    EXPECT_TRUE(state.check_requested);
    EXPECT_EQ(state.check_outcome, kNoOutcome);

    // The frame takes the request and runs the check: the spinner row replaces the button.
    state.check_requested = false;
    state.checking = true;
    EXPECT_FALSE(find("Check for updates"));
    // Nothing newer: the button returns with the green line, and the window fits again.
    state.checking = false;
    state.check_outcome = kUpToDate;
    state.resize_pending = true;
    show();
    show();
    const float with_line = window()->Size.y;
    EXPECT_FALSE(state.resize_pending);
    const auto again = find("Check for updates");
    ASSERT_TRUE(again);
    gui.click(*again, [&] {
        app::show_dialog_window(settings, screen, placements, state.open,
                                [&](app::DialogWindowFrame& f) { show_viewport(f, state, info); });
    });
    EXPECT_EQ(state.check_outcome, kNoOutcome);
    // Reopening forgets the outcome.
    state.check_outcome = kUpToDate;
    state.open_dialog();
    EXPECT_EQ(state.check_outcome, kNoOutcome);
    EXPECT_GT(with_line, app::dialog_outer_size(kInnerSize).y);
}

TEST_F(AboutDialog, LinksOpenTheWebSiteAndTheMailAddress) {
    show();
    // The links are texts: find them by their rows' text through hovering the middle line.
    std::vector<std::string> seen;
    for (float y = window()->Pos.y; y < window()->Pos.y + window()->Size.y; y += 2) {
        const ImVec2 p{window()->Pos.x + window()->Size.x * 0.5f, y};
        gui.click(p, [&] {
            app::show_dialog_window(settings, screen, placements, state.open,
                                    [&](app::DialogWindowFrame& f) { show_viewport(f, state, info); });
        });
    }
    // Every click on a link's row opened it; nothing else did.
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://www.quorvalen.com");
    EXPECT_EQ(opened[1], "mailto:suporte@quorvalen.com");
}

TEST(AboutVersion, ShownInTheCurrentLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Version 4.0.0-beta.19"}, {"pt_BR", "Versão 4.0.0-beta.19"},
        {"es", "Versión 4.0.0-beta.19"}, {"it", "Versione 4.0.0-beta.19"}};
    for (const auto& [locale, shown] : cases) {
        i18n::messages::set_locale(locale);
        EXPECT_EQ(version_label("4.0.0-beta.19"), shown) << locale;
    }
    i18n::messages::set_locale("en");
}

TEST(AboutStorage, BarAndLine) {
    HeadlessImGui gui;
    i18n::messages::set_locale("en");
    gui.frame([] {
        const ImVec4 warn{200 / 255.0f, 90 / 255.0f, 60 / 255.0f, 1.0f};
        const ImVec4 at95 = storage_bar_color(95.0f / 100.0f);
        const ImVec4 at89 = storage_bar_color(89.0f / 100.0f);
        EXPECT_FLOAT_EQ(at95.x, warn.x);
        EXPECT_FLOAT_EQ(at95.y, warn.y);
        EXPECT_FLOAT_EQ(at89.x, ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram].x);
    });
    EXPECT_FALSE(usage_text(std::nullopt, 100));
    EXPECT_FALSE(usage_text(10, std::nullopt));
    EXPECT_FALSE(usage_text(10, 0));
    EXPECT_EQ(usage_text(uint64_t{2} << 30, uint64_t{10} << 30), "2 GB of 10 GB");
}

}  // namespace
}  // namespace ui::about_dialog
