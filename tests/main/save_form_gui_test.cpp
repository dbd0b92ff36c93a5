// The toolbar's Save with no diagnostic open, through the program's real window on a private X
// server: one real click opens the save form, also when the storage mode is asked for first and
// when a selection on the canvas makes the capture wait, and the form's plate field has the
// keyboard, so that typing fills it.
//
// The program runs a frame only on input or on its own repaint request, while the test's driver
// asks for a frame every 16 ms. So after each click the test checks what the program alone would
// do: past the frame of the click and the host's two settle frames, every frame until the plate
// field has the keyboard must ask for the next one; otherwise the form would wait, unseen or
// without the keyboard, for the user's next key or click.

#include "support/browser_world.hpp"

#include <imgui_internal.h>

#include "i18n/messages.hpp"
#include "support/drawing_builders.hpp"

namespace {

using test_support::BrowserWorld;
using namespace std::chrono_literals;

// The frames the window host runs after input without a repaint request: the one the input
// wakes and its settle frames.
constexpr int kFramesAfterInput = 3;

// The save form is open and a text field of it has the keyboard (the plate field: the only one
// the form gives the keyboard when it opens).
bool plate_has_keyboard(const app::App& a) {
    const ImGuiContext& g = *GImGui;
    return a.dialogs.save_case.open && g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

// A step that waits until the plate field has the keyboard, checking that the program asks for
// every frame it needs to get there.
BrowserWorld::Step plate_takes_keyboard() {
    auto frames = std::make_shared<int>(0);
    auto deadline = std::make_shared<std::optional<test_support::Deadline>>();
    return [frames, deadline](app::App& a, app::FrameContext& f) {
        if (plate_has_keyboard(a)) return true;
        if (!*deadline) deadline->emplace();
        if (++*frames > kFramesAfterInput) {
            const auto next = f.repaint_at();
            if (!next || *next > f.now() + 500ms) {
                ADD_FAILURE() << "the program waits for input before its save form is ready (frame " << *frames << ")";
                return true;
            }
        }
        if (!(*deadline)->passed()) return false;
        ADD_FAILURE() << "the plate field never had the keyboard";
        return true;
    };
}

BrowserWorld::Step click_drawn(std::string text) {
    return [text = std::move(text)](app::App&, app::FrameContext& f) {
        const auto at = test_support::drawn_once(text);
        if (!at) return false;
        test_support::click_at(f.window(), at->GetCenter());
        return true;
    };
}

TEST_F(BrowserWorld, OneSaveOpensTheSaveFormWithTheKeyboardInThePlateField) {
    struct Case {
        const char* name;
        bool mode_chosen;
        bool selection;  // an arrow selected: the capture waits until its frame is off the canvas
        bool new_case;   // a diagnostic open, and "New diagnostic" clicked first
    };
    for (const Case& c : {Case{"storage mode chosen", true, false, false},
                          Case{"storage mode asked first", false, false, false},
                          Case{"a selection on the canvas", true, true, false},
                          Case{"after New diagnostic", true, false, true}}) {
        SCOPED_TRACE(c.name);
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = c.mode_chosen ? std::optional(settings::CaseStorageMode::LocalOnly) : std::nullopt;
        });
        std::vector<Step> steps;
        steps.push_back(settle(10));
        if (c.selection) {
            steps.push_back([](app::App& a, app::FrameContext&) {
                a.canvas.drawing_state.arrows = {test_support::arrow(300, 300, 500, 380)};
                a.canvas.canvas_input.selected_arrow = 0;
                a.canvas.active_tool = interaction::ActiveTool::ArrowSelected;
                return true;
            });
            steps.push_back(settle(5));
        }
        if (c.new_case) {
            steps.push_back([](app::App& a, app::FrameContext&) {
                a.case_state.current_case.emplace();
                a.case_state.current_case->case_uuid = "open-case";
                a.case_state.current_case->plate = "XYZ9A87";
                return true;
            });
            steps.push_back([](app::App& a, app::FrameContext& f) {
                const auto at = test_support::toolbar_icon(a, "cloud-new.svg");
                if (!at) return false;
                test_support::click_at(f.window(), at->GetCenter());
                return true;
            });
            steps.push_back(until([](app::App& a) { return !a.case_state.current_case; }, "the new diagnostic"));
            steps.push_back(settle(5));
        }
        steps.push_back([](app::App& a, app::FrameContext& f) {
            const auto at = test_support::toolbar_icon(a, "cloud.svg");
            if (!at) return false;
            test_support::click_at(f.window(), at->GetCenter());
            return true;
        });
        if (!c.mode_chosen) {
            steps.push_back(click_drawn(i18n::messages::tr_display("case-storage-local")));
        }
        steps.push_back(plate_takes_keyboard());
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
