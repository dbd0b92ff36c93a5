// The toolbar's Save with no diagnostic open, through the program's real window on a private X
// server: one real click opens the save form, also when the storage mode is asked for first,
// and the form's plate field has the keyboard, so that typing fills it.

#include "support/browser_world.hpp"

#include "i18n/messages.hpp"

namespace {

using test_support::BrowserWorld;

TEST_F(BrowserWorld, OneSaveOpensTheSaveFormWithTheKeyboardInThePlateField) {
    for (const bool mode_chosen : {true, false}) {
        SCOPED_TRACE(mode_chosen ? "storage mode chosen" : "storage mode asked first");
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode =
                mode_chosen ? std::optional(settings::CaseStorageMode::LocalOnly) : std::nullopt;
        });
        std::vector<Step> steps;
        steps.push_back(settle(10));
        steps.push_back([](app::App& a, app::FrameContext& f) {
            const auto at = test_support::toolbar_icon(a, "cloud.svg");
            if (!at) return false;
            test_support::click_at(f.window(), at->GetCenter());
            return true;
        });
        if (!mode_chosen) {
            steps.push_back([](app::App&, app::FrameContext& f) {
                const auto local = test_support::drawn_once(i18n::messages::tr_display("case-storage-local"));
                if (!local) return false;
                test_support::click_at(f.window(), local->GetCenter());
                return true;
            });
        }
        steps.push_back(until([](app::App& a) { return a.dialogs.save_case.open; }, "the save form opened", 200));
        steps.push_back(settle(10));
        steps.push_back([](app::App&, app::FrameContext& f) {
            test_support::type_text(f.window(), "abc1d23");
            return true;
        });
        steps.push_back(until([](app::App& a) { return a.dialogs.save_case.plate == "ABC1D23"; }, "the typed plate"));
        const size_t total = steps.size();
        EXPECT_EQ(run(std::move(steps)), total);
        EXPECT_EQ(settings::get().case_storage_mode, settings::CaseStorageMode::LocalOnly);
    }
}

}  // namespace
