// The toolbar's case buttons with a diagnostic open, through the program's real window on a
// private X server: the save button's hover text is the one for updating the open diagnostic,
// "Vehicle diagnostics" opens the browser on the open case's vehicle and "New diagnostic" starts
// a new one, each by a real click.

#include "support/browser_world.hpp"

#include "i18n/messages.hpp"

namespace {

using test_support::BrowserWorld;

BrowserWorld::Step click_icon(std::string icon) {
    return [icon = std::move(icon)](app::App& a, app::FrameContext& f) {
        const auto at = test_support::toolbar_icon(a, icon);
        if (!at) return false;
        test_support::click_at(f.window(), at->GetCenter());
        return true;
    };
}

TEST_F(BrowserWorld, WithADiagnosticOpenTheCaseButtonsWorkAndSaySo) {
    app::CurrentCase open;
    open.case_uuid = "uuid-diag-0";
    open.plate = "ABC1D23";
    std::vector<Step> steps;
    steps.push_back([open](app::App& a, app::FrameContext&) {
        a.case_state.current_case = open;
        return true;
    });
    steps.push_back(settle(10));
    // The save button's hover text.
    steps.push_back([](app::App& a, app::FrameContext& f) {
        const auto at = test_support::toolbar_icon(a, "cloud.svg");
        if (!at) return false;
        test_support::move_to(f.window(), at->GetCenter());
        return true;
    });
    steps.push_back(until([](app::App&) {
        return !test_support::drawn_text(i18n::messages::tr_display("save-case-update-tooltip")).empty();
    }, "the update text over the save button"));
    steps.push_back([](app::App&, app::FrameContext&) {
        EXPECT_TRUE(test_support::drawn_text(i18n::messages::tr_display("case-needs-case-hint")).empty());
        return true;
    });
    // Vehicle diagnostics: the browser on the open case's vehicle.
    steps.push_back(click_icon("vehicle.svg"));
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.open; }, "the browser opened"));
    steps.push_back([](app::App& a, app::FrameContext&) {
        EXPECT_EQ(a.open_case_dialog.search, "ABC1D23");
        EXPECT_EQ(a.open_case_dialog.focus_diagnostic, "uuid-diag-0");
        a.open_case_dialog.open = false;
        return true;
    });
    steps.push_back(settle(10));
    // New diagnostic: the open case is left for a new one.
    steps.push_back(click_icon("cloud-new.svg"));
    steps.push_back(until([](app::App& a) { return !a.case_state.current_case; }, "a new diagnostic started"));
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
