// The header row of a problem card in the case browser, through the program's real window on a
// private X server: a label long enough to wrap leaves room for the pencil and the status badge
// after it, so the badge ends before the action buttons at the row's right end, in every
// language the program speaks.

#include "support/browser_world.hpp"

#include <cmath>

#include "i18n/messages.hpp"

namespace {

using test_support::BrowserWorld;
using test_support::drawn_text;

constexpr const char* kLongLabel =
    "Engine misfires when cold and the injection light blinks after a few minutes of idling in the morning";

// The place `text` was drawn nearest to the height `y`, when one lies within a row of it.
std::optional<ImRect> drawn_near(const std::string& text, float y) {
    std::optional<ImRect> best;
    for (const ImRect& r : drawn_text(text)) {
        if (std::fabs(r.Min.y - y) > 12.0f) continue;
        if (!best || std::fabs(r.Min.y - y) < std::fabs(best->Min.y - y)) best = r;
    }
    return best;
}

TEST_F(BrowserWorld, AProblemsStatusBadgeEndsBeforeItsActionButtonsInEveryLanguage) {
    std::vector<Step> steps = open_vehicle_steps();
    steps.push_back([](app::App& a, app::FrameContext&) {
        for (ui::ProblemRow& p : a.open_case_dialog.problems) p.label = kLongLabel;
        return true;
    });
    for (const char* locale : {"en", "pt_BR", "es", "it"}) {
        // The next frame lays the cards out in the new language.
        steps.push_back([locale](app::App&, app::FrameContext&) {
            i18n::messages::set_locale(locale);
            return true;
        });
        // Measured in the first frame that draws both problems' buttons.
        steps.push_back(until([locale](app::App&) {
            const std::string button = i18n::messages::tr_display("open-problem-continue-short");
            const auto buttons = drawn_text(button);
            if (buttons.size() != 2) return false;
            // The caption of the New diagnostic button follows blanks that make room for its
            // picture, inside the frame's padding.
            const float blank = ImGui::CalcTextSize(" ").x;
            const float lead = (std::ceil(ImGui::GetFontSize() / blank) + 2.0f) * blank + ImGui::GetStyle().FramePadding.x;
            for (const ImRect& caption : buttons) {
                std::optional<ImRect> badge;
                for (const char* id : {"problem-status-open", "problem-status-resolved"}) {
                    if (!badge) badge = drawn_near(i18n::messages::tr_display(id), caption.Min.y);
                }
                if (!badge) {
                    ADD_FAILURE() << locale << ": no status badge on the row of the button at y " << caption.Min.y;
                    continue;
                }
                // The badge's fill reaches 4 points past its text.
                EXPECT_LT(badge->Max.x + 4.0f, caption.Min.x - lead)
                    << locale << ": the badge runs into the action buttons";
            }
            return true;
        }, std::string(locale) + ": both problems' action buttons drawn"));
    }
    steps.push_back([](app::App&, app::FrameContext&) {
        i18n::messages::set_locale("en");
        return true;
    });
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
