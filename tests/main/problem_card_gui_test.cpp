// A problem card of the case browser through the program's real window on a private X server,
// against the fake cloud: each action button takes its own click (Resolve opens the resolution
// form, Reopen sends the status at once, New diagnostic opens the save form for the problem)
// without toggling the card, and a click on the card's header still toggles it.

#include "support/browser_world.hpp"

#include <cmath>

#include "i18n/messages.hpp"

namespace {

using test_support::BrowserWorld;
using test_support::drawn_once;
using test_support::drawn_text;

std::string tr(const char* id) { return i18n::messages::tr_display(id); }

// The button drawn with `caption` on the header row of the card showing `problem`.
std::optional<ImRect> card_button(const char* problem, const std::string& caption) {
    const auto label = drawn_once(problem);
    if (!label) return std::nullopt;
    for (const ImRect& r : drawn_text(caption)) {
        if (r.Min.x > label->Max.x && std::fabs(r.Min.y - label->Min.y) < 12.0f) return r;
    }
    return std::nullopt;
}

// A step that clicks the button `caption` of the card of `problem`.
BrowserWorld::Step click_card_button(const char* problem, std::string caption) {
    return [problem, caption = std::move(caption)](app::App&, app::FrameContext& f) {
        const auto at = card_button(problem, caption);
        if (!at) return false;
        test_support::click_at(f.window(), at->GetCenter());
        return true;
    };
}

TEST_F(BrowserWorld, EveryActionButtonOfAProblemCardTakesItsOwnClick) {
    std::vector<Step> steps = open_vehicle_steps();
    steps.push_back(settle(5));
    // Resolve: the resolution form of that problem, the card not toggled.
    steps.push_back(click_card_button(test_support::kOpenProblem, tr("open-problem-resolve-short")));
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.resolve_edit.has_value(); }, "the resolution form"));
    steps.push_back([](app::App& a, app::FrameContext&) {
        const ui::OpenCaseDialog& d = a.open_case_dialog;
        EXPECT_EQ(d.resolve_edit.value_or(ui::ProblemForm{}).problem_id, "prob-0");
        EXPECT_TRUE(d.expanded_problems.empty()) << "the card was toggled";
        a.open_case_dialog.resolve_edit.reset();
        return true;
    });
    steps.push_back(settle(5));
    // Reopen: the status goes to the cloud at once.
    steps.push_back(click_card_button(test_support::kResolvedProblem, tr("open-problem-reopen")));
    steps.push_back(until([&](app::App&) { return posted("/cases/problems/prob-1/status", R"({"notes":"","status":"open"})"); },
                          "the reopened status sent"));
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.load_state == ui::LoadState::Ready; },
                          "the vehicle read again"));
    steps.push_back([](app::App& a, app::FrameContext&) {
        EXPECT_TRUE(a.open_case_dialog.expanded_problems.empty()) << "the card was toggled";
        return true;
    });
    steps.push_back(settle(5));
    // The header itself still toggles its card.
    steps.push_back([](app::App&, app::FrameContext& f) {
        const auto label = drawn_once(test_support::kOpenProblem);
        if (!label) return false;
        test_support::click_at(f.window(), label->GetCenter());
        return true;
    });
    steps.push_back(until([](app::App& a) { return a.open_case_dialog.expanded_problems.contains("prob-0"); },
                          "the card expanded"));
    steps.push_back(settle(5));
    // New diagnostic: the browser closes and the save form opens on that problem.
    steps.push_back(click_card_button(test_support::kOpenProblem, tr("open-problem-continue-short")));
    steps.push_back(until([](app::App& a) { return a.dialogs.save_case.open && !a.open_case_dialog.open; },
                          "the save form for the problem"));
    steps.push_back([](app::App& a, app::FrameContext&) {
        EXPECT_EQ(a.dialogs.save_case.problem_id, "prob-uuid-0");
        EXPECT_TRUE(a.dialogs.save_case.problem_locked);
        return true;
    });
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
