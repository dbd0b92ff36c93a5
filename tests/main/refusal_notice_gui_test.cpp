// What local-only storage refuses in the case browser, through the program's real window on a
// private X server: local-only storage chosen while the Resolve form of a problem the cloud knows
// is open refuses its save; the notice that says so comes up in front of the browser, which shows
// the form again with the notes typed, and stays there until the user closes it.

#include "support/browser_world.hpp"

#include "ui/open_case/window.hpp"

namespace {

using test_support::BrowserWorld;
using test_support::dialog_prefix;
using test_support::display_index;
using test_support::drawn_text;

// A click on the button drawn with the caption `id`, once it is drawn once.
BrowserWorld::Step click_caption(const char* id) {
    return [id](app::App&, app::FrameContext& f) {
        const auto at = test_support::drawn_once(i18n::messages::tr_display(id));
        if (!at) return false;
        test_support::click_at(f.window(), at->GetCenter());
        return true;
    };
}

TEST_F(BrowserWorld, AResolveRefusedAtItsSaveSaysWhyInFrontOfTheBrowserUntilClosed) {
    std::vector<Step> steps = open_vehicle_steps();
    // Only the open problem shows (the resolved one's badge would match its button's caption).
    steps.push_back([](app::App& a, app::FrameContext&) {
        a.open_case_dialog.include_resolved = false;
        return true;
    });
    steps.push_back(click_caption("open-problem-resolve-short"));
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.resolve_edit.has_value(); }, "the form"));
    steps.push_back(settle(5));  // the notes field takes the keyboard
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::type_text(f.window(), "Coil replaced");
        // Local-only storage is chosen while the form is open.
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        return true;
    });
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.resolve_edit && a.open_case_dialog.resolve_edit->text == "Coil replaced"; }, "the notes typed"));
    steps.push_back(click_caption("open-problem-resolve-save"));
    steps.push_back(until([](app::App& a) { return a.case_state.remote_case_notice.has_value(); }, "the refusal"));
    const std::string notice = i18n::messages::tr_display("info") + "###modal-remote-case";
    const std::string browser = dialog_prefix(ui::open_case_dialog::kViewportId, "open-case-title");
    // The form comes back with the notes typed (and takes the keyboard), the notice stays in
    // front of it.
    steps.push_back(settle(3));
    for (int frame = 0; frame < 10; ++frame) {
        steps.push_back([&, frame](app::App& a, app::FrameContext&) {
            EXPECT_EQ(a.case_state.remote_case_notice, "local-mode-resolution-not-saved") << "frame " << frame;
            EXPECT_TRUE(a.open_case_dialog.resolve_edit && a.open_case_dialog.resolve_edit->text == "Coil replaced")
                << "frame " << frame << ": the notes typed are lost";
            EXPECT_GT(display_index(notice), display_index(browser)) << "frame " << frame << ": the notice is behind";
            return true;
        });
    }
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
