// Closing the window while saves run, on a fake clock: the rule's timeline, then the App's frame
// with the modal and its buttons.

#include "app/frame/close_guard.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <chrono>
#include <optional>

#include "app/app.hpp"
#include "app/cases/save_jobs.hpp"
#include "i18n/messages.hpp"
#include "support/headless_imgui.hpp"

namespace app {
namespace {

// One frame of the rule at input time `t`.
struct Tick {
    double t;
    bool close_requested;
    bool pending;
    // Expected after the frame.
    bool cancel;
    bool close;
    bool notice;
};

void run(const char* name, const std::vector<Tick>& ticks, CloseGuardState s = {}) {
    for (const Tick& k : ticks) {
        const CloseGuardCommands c = close_guard_step(s, k.close_requested, k.pending, k.t);
        EXPECT_EQ(c.cancel_close, k.cancel) << name << " at " << k.t;
        EXPECT_EQ(c.close, k.close) << name << " at " << k.t;
        EXPECT_EQ(s.close_sync_notice_open, k.notice) << name << " at " << k.t;
    }
}

TEST(CloseGuard, Timelines) {
    run("nothing pending closes at once", {{0.0, true, false, false, false, false}});
    run("a save ending after 1 s: held, no modal, then closed by itself",
        {{0.0, true, true, true, false, false},
         {0.5, false, true, false, false, false},
         {1.0, false, false, false, true, false}});
    run("a save of 5 s: the modal at 3 s, gone and closed at 5 s",
        {{0.0, true, true, true, false, false},
         {2.9, false, true, false, false, false},
         {3.0, false, true, false, false, true},
         {4.0, false, true, false, false, true},
         {5.0, false, false, false, true, false}});
    run("a second close within the 3 s does not bring the modal sooner",
        {{0.0, true, true, true, false, false},
         {2.0, true, true, true, false, false},
         {2.99, false, true, false, false, false},
         {3.0, false, true, false, false, true}});
}

TEST(CloseGuard, WaitRestartsTheThreeSecondsAndQuitLetsTheCloseThrough) {
    CloseGuardState s;
    (void)close_guard_step(s, true, true, 0.0);
    (void)close_guard_step(s, false, true, 3.5);
    ASSERT_TRUE(s.close_sync_notice_open);
    (void)apply_close_sync_choice(s, CloseSyncChoice::Wait, 4.0);
    EXPECT_FALSE(s.close_sync_notice_open);
    run("after Wait at 4 s", {{6.9, false, true, false, false, false}, {7.0, false, true, false, false, true}}, s);

    const CloseGuardCommands quit = apply_close_sync_choice(s, CloseSyncChoice::Quit, 8.0);
    EXPECT_TRUE(quit.close);
    EXPECT_TRUE(s.allow_close);
    // The close that follows is not held, although the save still runs.
    const CloseGuardCommands next = close_guard_step(s, true, true, 8.1);
    EXPECT_FALSE(next.cancel_close);
    EXPECT_FALSE(s.close_sync_notice_open);
}

// The App, frame by frame, on a fake input clock and a fixed frame clock.
class ClosingApp : public ::testing::Test {
protected:
    void SetUp() override { i18n::messages::set_locale("en"); }

    // One frame at input time `t`; returns whether the window closes after it.
    bool frame(double t, bool close_requested) {
        FrameContext ctx(nullptr, Clock::time_point{} + std::chrono::milliseconds(static_cast<int64_t>(t * 1000)),
                         1.0 / 60, frames_++, close_requested);
        FrameInput in;
        in.time = t;
        in.canvas.time = t;
        in.viewport_size = {1200, 800};
        in.screen.display_size = {1200, 800};
        gui.frame([&] { app.run_frame(ctx, in); });
        repainted = ctx.repaint_at().has_value();
        return ctx.close_requested();
    }
    [[nodiscard]] static ImGuiWindow* modal() {
        ImGuiWindow* w = ImGui::FindWindowByName("Still saving###modal-close-sync");
        return w != nullptr && w->Active ? w : nullptr;
    }
    // Clicks the modal's button with `label` at input time `t`.
    bool click_modal_button(const char* label, double t) {
        ImGuiWindow* w = modal();
        if (w == nullptr) return false;
        const ImGuiID id = w->GetID(label);
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 2) {
            for (float x = w->Pos.x; x < w->Pos.x + w->Size.x; x += 8) {
                test_support::HeadlessImGui::mouse({x, y}, false);
                frame(t, false);
                if (ImGui::GetCurrentContext()->HoveredId != id) continue;
                test_support::HeadlessImGui::mouse({x, y}, true);
                frame(t, false);
                test_support::HeadlessImGui::mouse({x, y}, false);
                closed_by_click = frame(t, false);
                return true;
            }
        }
        return false;
    }

    test_support::HeadlessImGui gui{{1200, 800}};
    App app{AppInputs{}};
    bool repainted = false;
    bool closed_by_click = false;
    uint64_t frames_ = 0;
};

TEST_F(ClosingApp, WithoutSavesTheWindowClosesInTheSameFrame) {
    EXPECT_TRUE(frame(0.0, true));
    EXPECT_EQ(modal(), nullptr);
}

TEST_F(ClosingApp, ASlowSaveHoldsTheCloseShowsTheModalAndTheWindowClosesWhenItEnds) {
    std::optional<SaveJobCount> save{std::in_place};
    EXPECT_FALSE(frame(0.0, true));
    EXPECT_TRUE(repainted);  // the next check comes without input
    EXPECT_FALSE(frame(2.9, false));
    EXPECT_EQ(modal(), nullptr);
    EXPECT_FALSE(frame(3.0, false));
    EXPECT_FALSE(frame(3.1, false));
    ASSERT_NE(modal(), nullptr);
    save.reset();
    EXPECT_TRUE(frame(5.0, false));
    EXPECT_FALSE(app.shell.close_guard.close_sync_notice_open);
}

TEST_F(ClosingApp, WaitHidesTheModalForThreeSecondsAndQuitClosesWithTheSaveStillRunning) {
    SaveJobCount save;
    frame(0.0, true);
    frame(3.0, false);
    frame(3.1, false);
    ASSERT_TRUE(click_modal_button("Wait", 4.0));
    EXPECT_FALSE(closed_by_click);
    EXPECT_FALSE(app.shell.close_guard.close_sync_notice_open);
    EXPECT_FALSE(frame(6.9, false));
    EXPECT_FALSE(app.shell.close_guard.close_sync_notice_open);
    frame(7.0, false);
    frame(7.1, false);
    ASSERT_NE(modal(), nullptr);
    ASSERT_TRUE(click_modal_button("Quit anyway", 7.5));
    EXPECT_TRUE(closed_by_click);
    EXPECT_TRUE(frame(7.6, true));  // not held any more
}

TEST_F(ClosingApp, ASaveScreenWaitingForItsFramesHoldsTheCloseUntilItRan) {
    app.capture.save_screen_requested = true;
    EXPECT_FALSE(frame(0.0, false));
    ASSERT_TRUE(app.capture.save_screen_request.pending);
    EXPECT_FALSE(frame(0.05, true));  // held: the copy is still to be taken and saved
    EXPECT_TRUE(repainted);
    EXPECT_FALSE(frame(0.1, false));
    // Third frame, past 0.22 s: the action runs at the frame's end (without a window it ends at
    // once, its place on the screen being unknown); the held close goes through in the next.
    EXPECT_FALSE(frame(0.3, false));
    EXPECT_FALSE(app.capture.save_screen_request.pending);
    EXPECT_TRUE(frame(0.35, false));
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("screenshot-window-position-unknown"));
}

}  // namespace
}  // namespace app
