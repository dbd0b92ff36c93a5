// The bars across the top of the main window come in when a feed's answer arrives, whatever the
// user is doing: one that appears while a field is being typed into leaves the keyboard there, so
// the characters typed after it still reach the field.

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

#include "i18n/messages.hpp"
#include "support/headless_imgui.hpp"
#include "ui/updates/announcement_bar.hpp"
#include "ui/updates/bar.hpp"

namespace {

TEST(TopBars, AppearWithoutTakingTheKeyboardFromAFieldBeingTypedIn) {
    i18n::messages::set_locale("en");
    announcements::Announcement news;
    news.id = "news-1";
    news.i18n["en"] = {"Workshop news", "The scope templates were updated."};
    updater::AvailableUpdate offer;
    offer.manifest.version = "4.1.0";
    const std::pair<const char*, std::function<void()>> bars[] = {
        {"announcement bar",
         [&] {
             std::optional<ui::announcement_bar::AnnouncementAction> action;
             (void)ui::announcement_bar::show(0.0f, news, "en", action);
         }},
        {"update bar",
         [&] {
             std::optional<ui::update_view::UpdatePromptAnswer> answer;
             (void)ui::update_view::update_bar(0.0f, offer, "en", std::nullopt, std::nullopt, answer);
         }},
    };
    for (const auto& [what, bar] : bars) {
        SCOPED_TRACE(what);
        test_support::HeadlessImGui gui;
        std::string typed;
        bool focus = true;
        bool bar_shown = false;
        const auto frame = [&] {
            gui.frame([&] {
                ImGui::SetNextWindowPos({100, 200});
                ImGui::SetNextWindowSize({500, 200});
                ImGui::Begin("search dialog");
                if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
                char buffer[64] = {};
                typed.copy(buffer, sizeof buffer - 1);
                if (ImGui::InputText("##search", buffer, sizeof buffer)) typed = buffer;
                ImGui::End();
                if (bar_shown) bar();
            });
        };
        const auto type = [&](char c) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(c));
            frame();
        };
        frame();
        frame();
        type('f');
        type('i');
        bar_shown = true;
        frame();
        type('a');
        type('t');
        EXPECT_EQ(typed, "fiat");
    }
}

}  // namespace
