// The update windows, the release notes block and the announcement window in a GUI context
// without a window: which buttons each shows, what they answer, and which ways of closing
// count (Escape and the close button close the details window and a dismissible announcement,
// never the mandatory-update window or an announcement that must be acted on).

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/headless_imgui.hpp"
#include "ui/updates/announcement_dialog.hpp"
#include "ui/updates/release_notes.hpp"
#include "ui/updates/windows.hpp"

namespace ui {
namespace {

using test_support::HeadlessImGui;
using update_view::UpdatePromptAnswer;
using AnnouncementAction = announcement_bar::AnnouncementAction;

// Draws one dialog at a time through show() and drives it with mouse and key input. The settings
// are shared by the whole process, so they are saved before each test and put back after it.
class FeedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        // Has to come before the update below, or the changed value would be what TearDown
        // restores.
        saved_ = settings::get();
        settings::update([](settings::Settings& s) { s.beta_updates = false; });
        offer.manifest.version = "4.1.0";
        offer.manifest.notes_i18n = {{"en", "- Faster start\n- Fixed the zoom"}};
    }
    void TearDown() override {
        // Leaves Escape released whatever the test did. gui is still alive here, since members are
        // destroyed only after TearDown.
        HeadlessImGui::key(GLFW_KEY_ESCAPE, false);
        settings::store().replace(saved_);
    }

    // The dialog `id` with `body`, inside a frame; `close_button` stands for its title-bar button.
    void show(uint64_t id, ImVec2 size, const std::function<void(app::DialogWindowFrame&)>& body) {
        app::show_dialog_window({id, "Quorvalen", size}, screen, placements, open_flag, [&](app::DialogWindowFrame& f) {
            // The body gets a frame of its own, so that a close request can come from the real
            // dialog or from close_button and looks the same to the code under test.
            app::DialogWindowFrame frame(f.close_requested() || close_button);
            body(frame);
        });
        // Looked up again after each drawing; it is null until the first show().
        dialog = ImGui::FindWindowByName(app::dialog_window_name({id, "Quorvalen", size}).c_str());
    }
    // Where the item `label` of the dialog or one of its child windows is, found by moving the
    // pointer over the dialog.
    std::optional<ImVec2> find(const char* label, const std::function<void()>& body) {
        const auto frame_once = [&] { gui.frame(body); };
        // The first frame creates the dialog and its child windows, which the lines below need for
        // their IDs and the search area.
        frame_once();
        std::vector<ImGuiID> ids;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            // An item's ID is its label hashed with the ID of its window, so the same label gives
            // one candidate for each window of the dialog. An item drawn under a further pushed ID
            // would not be found.
            if (w->RootWindow == dialog) ids.push_back(ImHashStr(label, 0, w->ID));
        }
        // The steps of 4 by 12 points must stay smaller than the item sought, or the pointer could
        // jump over it. A fruitless search sweeps the whole dialog, and that is how the tests show
        // that a button is absent.
        for (float y = dialog->Pos.y; y < dialog->Pos.y + dialog->Size.y; y += 4) {
            for (float x = dialog->Pos.x; x < dialog->Pos.x + dialog->Size.x; x += 12) {
                HeadlessImGui::mouse({x, y}, false);
                frame_once();
                if (std::ranges::find(ids, ImGui::GetCurrentContext()->HoveredId) != ids.end()) return ImVec2{x, y};
            }
        }
        return std::nullopt;
    }
    // Active limits this to windows drawn in the latest frame. ImGui remembers older ones, and a
    // list that has since disappeared must come back as null.
    [[nodiscard]] ImGuiWindow* child(const char* name) const {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (w->Active && w->RootWindow == dialog && std::string_view(w->Name).find(name) != std::string_view::npos) {
                return w;
            }
        }
        return nullptr;
    }

    HeadlessImGui gui{{1200, 800}};
    app::DialogPlacements placements;
    app::ScreenInfo screen = [] {
        app::ScreenInfo s;
        s.monitor_size = ImVec2{1200, 800};
        s.display_size = {1200, 800};
        return s;
    }();
    // Belongs to show_dialog_window; the tests that watch for closing keep their own flags or
    // answers.
    bool open_flag = true;
    bool close_button = false;
    ImGuiWindow* dialog = nullptr;
    updater::AvailableUpdate offer;
    settings::Settings saved_;
};

TEST_F(FeedWindows, DetailsWindowAnswersAndClosesWithoutAnAnswer) {
    std::optional<UpdatePromptAnswer> answer;
    bool open = true;
    const auto frame = [&] {
        show(update_view::kUpdateAvailableViewportId, update_view::update_available_size(false),
             [&](app::DialogWindowFrame& w) { update_view::update_available_viewport(w, offer, "en", answer, open); });
    };
    for (const auto& [label, expected] :
         {std::pair{"Update now", UpdatePromptAnswer::UpdateNow}, std::pair{"Later", UpdatePromptAnswer::Later}}) {
        // Cleared for each button, so an answer left from the one before cannot pass for this
        // one's.
        answer.reset();
        const auto at = find(label, frame);
        ASSERT_TRUE(at) << label;
        gui.click(*at, frame);
        EXPECT_EQ(answer, expected) << label;
    }
    answer.reset();
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    gui.frame(frame);
    EXPECT_FALSE(open);
    EXPECT_FALSE(answer);
    HeadlessImGui::key(GLFW_KEY_ESCAPE, false);
    // Escape is up and open is true again, so only the close button can bring about the second
    // closing.
    open = true;
    close_button = true;
    gui.frame(frame);
    EXPECT_FALSE(open);
    EXPECT_FALSE(answer);
}

TEST_F(FeedWindows, MandatoryWindowOffersOnlyWhatTheStateAllows) {
    offer.mandatory = true;
    std::optional<UpdatePromptAnswer> answer;
    std::optional<update_view::UpdateProgress> progress;
    std::optional<std::string> failure;
    // Reads progress and failure anew at each drawing, so the test moves the window from state to
    // state just by changing these locals.
    const auto frame = [&] {
        show(update_view::kMandatoryUpdateViewportId, update_view::mandatory_update_size(false, failure.has_value()),
             [&](app::DialogWindowFrame& w) {
            update_view::mandatory_update_viewport(w, offer, "en", progress, failure, answer);
        });
    };
    // Neither the close button nor Escape do anything.
    close_button = true;
    HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
    gui.frame(frame);
    gui.frame(frame);
    EXPECT_FALSE(answer);
    // Both ways of closing are undone before the search, so the answer below can come only from
    // the click.
    HeadlessImGui::key(GLFW_KEY_ESCAPE, false);
    close_button = false;

    auto at = find("Update now", frame);
    ASSERT_TRUE(at);
    gui.click(*at, frame);
    EXPECT_EQ(answer, UpdatePromptAnswer::UpdateNow);

    answer.reset();
    // A running download replaces "Update now" with "Cancel".
    progress = update_view::UpdateProgress{.downloaded = 10, .total = 100};
    EXPECT_FALSE(find("Update now", frame));
    at = find("Cancel", frame);
    ASSERT_TRUE(at);
    gui.click(*at, frame);
    EXPECT_EQ(answer, UpdatePromptAnswer::Cancel);

    progress->installing = true;
    EXPECT_FALSE(find("Cancel", frame)) << "no cancel once installing";

    // Progress is cleared first, so the missing button is due to the failure alone.
    progress.reset();
    failure = "signature: not signed";
    EXPECT_FALSE(find("Update now", frame)) << "no retry after a failure";
    // The size passed in depends on failure, and the window already open must take the new height.
    EXPECT_FLOAT_EQ(dialog->Size.y, app::dialog_outer_size(update_view::mandatory_update_size(false, true)).y);
}

TEST_F(FeedWindows, ReleaseNotesListEveryNewerReleaseWithOnlyTheNewestOpen) {
    // Given out of order on purpose of the check: the sections must come out as 4.1.0, 4.0.2,
    // 4.0.1. 4.0.2 has no notes at all.
    offer.manifest.releases = {{"4.0.1", {{"en", "- Fix one"}}},
                               {"3.9.0", {{"en", "- Old"}}},
                               {"4.1.0", {{"en", "- New one"}}},
                               {"4.0.2", {}}};
    const ImVec2 size = update_view::update_available_size(true);
    const auto frame = [&] {
        show(update_view::kUpdateAvailableViewportId, size,
             [&](app::DialogWindowFrame&) { update_view::release_notes(offer.manifest, 200.0f, "en", std::nullopt); });
    };
    gui.frame(frame);
    gui.frame(frame);
    ImGuiWindow* list = child("release_list");
    ASSERT_NE(list, nullptr);
    const auto is_open = [&](const char* version, int index) {
        // Rebuilds the header's ID as the list forms it: the version, then the index, then
        // "###release", each hashed onto the one before, starting from the list window. A change
        // in how the list pushes its IDs has to be repeated here.
        ImGuiID seed = ImHashStr(version, 0, list->ID);
        seed = ImHashData(&index, sizeof(index), seed);
        // A missing entry reads as 0, so a section that was never drawn counts as closed too.
        return list->StateStorage.GetInt(ImHashStr("###release", 0, seed), 0) != 0;
    };
    EXPECT_TRUE(is_open("4.1.0", 0));
    EXPECT_FALSE(is_open("4.0.2", 1));
    EXPECT_FALSE(is_open("4.0.1", 2));
    EXPECT_FALSE(is_open("3.9.0", 3)) << "an older release gets no section";
    // 200 is the height handed to release_notes, and the list may not grow past it.
    EXPECT_LE(list->Size.y, 200.0f);

    // One newer release: the manifest's own notes as a plain list, no sections.
    offer.manifest.releases = {{"4.1.0", {{"en", "- New one"}}}, {"3.9.0", {}}};
    gui.frame(frame);
    EXPECT_EQ(child("release_list"), nullptr);
    EXPECT_NE(child("release_notes"), nullptr);
}

TEST_F(FeedWindows, HeadersAreCutToTheirWidthWithAnEllipsis) {
    // Text can be measured only with a current font, which ImGui has inside a frame, so the checks
    // run in the body.
    gui.frame([] {
        EXPECT_EQ(update_view::fit_to_width("4.1.0: short", 500.0f), "4.1.0: short");
        const std::string cut = update_view::fit_to_width("4.1.0: " + std::string(200, 'x'), 120.0f);
        EXPECT_TRUE(cut.ends_with("\u2026"));
        EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, 120.0f);
        // Guards against cutting too much. With an "x" 7 points wide, the cut text must be wider
        // than 120 − 14 = 106 points.
        EXPECT_GT(ImGui::CalcTextSize((cut + "x").c_str()).x, 120.0f - ImGui::CalcTextSize("x").x);
    });
}

TEST_F(FeedWindows, AnnouncementWindowClosesOnlyWhenItMayBeDismissed) {
    // close_shown is true if the announcement is dismissible or has no cta. The third case may not
    // be dismissed, yet shows "Close", as it would otherwise offer no button at all.
    struct Case {
        bool dismissible;
        bool cta;
        bool close_shown;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(testing::Message() << "dismissible " << c.dismissible << " cta " << c.cta);
        announcements::Announcement a;
        a.type = announcements::AnnouncementType::critical;
        a.dismissible = c.dismissible;
        a.i18n = {{"en", {"Service notice", "The cloud is down for maintenance tonight."}}};
        if (c.cta) a.cta = announcements::Cta{{{"en", "Read"}}, "https://quorvalen.example/news"};
        std::optional<AnnouncementAction> action;
        const auto frame = [&] {
            show(announcement_dialog::kViewportId, announcement_dialog::kInnerSize,
                 [&](app::DialogWindowFrame& w) { announcement_dialog::show_viewport(w, a, "en", action); });
        };
        EXPECT_EQ(find("Close", frame).has_value(), c.close_shown);
        EXPECT_EQ(find("Read", frame).has_value(), c.cta);

        HeadlessImGui::key(GLFW_KEY_ESCAPE, true);
        gui.frame(frame);
        // Escape and, further down, the title-bar button answer Close exactly when the "Close"
        // button is shown; otherwise they leave action empty.
        EXPECT_EQ(action, c.close_shown ? std::optional(AnnouncementAction::Close) : std::nullopt);
        HeadlessImGui::key(GLFW_KEY_ESCAPE, false);
        // Cleared so that the close button has to give its own answer.
        action.reset();
        close_button = true;
        gui.frame(frame);
        close_button = false;
        EXPECT_EQ(action, c.close_shown ? std::optional(AnnouncementAction::Close) : std::nullopt);

        if (c.cta) {
            // In the first case action still holds Close from the step before.
            action.reset();
            const auto at = find("Read", frame);
            ASSERT_TRUE(at);
            gui.click(*at, frame);
            EXPECT_EQ(action, AnnouncementAction::CallToAction);
        }
    }
}

}  // namespace
}  // namespace ui
