// The frames the loop runs before it waits again, so that the window shows its final picture
// without more input: after a worker's result that closes a job's windows and opens its
// outcome (the frame that takes the result still draws the job's windows, and the outcome's
// window comes back at its old size), and after a click that arrives while the frames of
// earlier input still run.
#include "main/window_host.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "scripted_handler.hpp"
#include "util/background_job.hpp"
#include "x11_keyboard.hpp"

namespace qrv_main {
namespace {

using namespace std::chrono_literals;
using app::Clock;

using test_support::factory_of;

WindowOptions settle_options() {
    WindowOptions o;
    o.title = "settle test";
    o.inner_size = std::array<float, 2>{640.0f, 400.0f};
    return o;
}

// What one frame drew.
struct Drawn {
    bool job_windows = false;  // the backdrop and the progress window
    std::optional<ImRect> outcome;
};

void outcome_window(const char* text, Drawn& drawn) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Outcome", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(text);
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (!w->Hidden) drawn.outcome = ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
    ImGui::End();
}

void job_windows(Drawn& drawn) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.5f);
    ImGui::Begin("##backdrop", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Importing", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Importing your data: 3 of 7");
    ImGui::End();
    drawn.job_windows = true;
}

TEST(FrameSettle, AWindowThatAWorkersResultClosesAndOpensShowsItsFinalStateWithoutInput) {
    enum class Phase { Start, EarlierOutcome, Job, Outcome };
    Phase phase = Phase::Start;
    std::atomic<bool> result{false}, done{false};
    std::optional<Clock::time_point> first;
    std::thread worker;
    Drawn last;                 // the frame before the current one
    std::optional<Drawn> seen;  // what was on the screen when the worker woke the loop again
    Drawn settled;              // what the frame of that wake-up drew
    const auto fn = [&](app::FrameContext& f) {
        if (!first) first = f.now();
        Drawn drawn;
        if (done) {
            seen = last;
            outcome_window("Import finished: 12 cases and 30 pictures restored.", settled);
            f.close();
            return;
        }
        switch (phase) {
            case Phase::Start:
                // The window's own start-up events are over before anything is shown.
                if (f.now() - *first < 500ms) {
                    f.request_repaint_at(*first + 500ms);
                    return;
                }
                phase = Phase::EarlierOutcome;
                f.request_repaint();
                return;
            case Phase::EarlierOutcome:
                // An earlier job's outcome, dismissed: its window exists, at that text's size.
                outcome_window("Export finished.", drawn);
                if (drawn.outcome) phase = Phase::Job;
                f.request_repaint();
                break;
            case Phase::Job:
                if (!worker.joinable()) {
                    worker = std::thread([&] {
                        std::this_thread::sleep_for(700ms);
                        result = true;
                        util::request_repaint();
                        std::this_thread::sleep_for(1500ms);
                        done = true;
                        util::request_repaint();
                    });
                }
                // The job's windows are drawn before its channel is read; the outcome shows in
                // the frame that read it. While the job runs its progress is looked at again
                // every 200 ms.
                job_windows(drawn);
                if (result) {
                    phase = Phase::Outcome;
                    outcome_window("Import finished: 12 cases and 30 pictures restored.", drawn);
                } else {
                    f.request_repaint_after(200ms);
                }
                break;
            case Phase::Outcome:
                outcome_window("Import finished: 12 cases and 30 pictures restored.", drawn);
                break;
        }
        last = drawn;
    };
    const RunEnd end = run_window(settle_options(), factory_of(fn), {});
    if (worker.joinable()) worker.join();
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->job_windows) << "the job's windows stayed on the screen after its result";
    ASSERT_TRUE(seen->outcome) << "the outcome did not show";
    // The outcome window had its final size and place, as a later frame draws it.
    ASSERT_TRUE(settled.outcome);
    EXPECT_EQ(seen->outcome->Min.x, settled.outcome->Min.x);
    EXPECT_EQ(seen->outcome->Min.y, settled.outcome->Min.y);
    EXPECT_EQ(seen->outcome->Max.x, settled.outcome->Max.x);
    EXPECT_EQ(seen->outcome->Max.y, settled.outcome->Max.y);
}

// A quick click that lands in the frames a pointer move brought gets frames of its own: its
// release reaches the button, and what the button changed shows. The count is drawn before the
// button that changes it, as the canvas is painted before the toolbars that change it, and the
// button draws nothing that changes, as a colour swatch does not.
TEST(FrameSettle, AClickDuringTheFramesOfAPointerMoveShowsWhatItChangedWithoutMoreInput) {
    enum class Phase { Start, Move, Clicked };
    Phase phase = Phase::Start;
    int clicks = 0;
    int drawn = 0;               // the count the frame before the current one drew
    std::optional<int> seen;     // the count on the screen when the worker woke the loop
    std::atomic<bool> done{false};
    std::optional<Clock::time_point> first;
    std::thread worker;
    const auto fn = [&](app::FrameContext& f) {
        if (!first) first = f.now();
        if (done) {
            seen = drawn;
            f.close();
            return;
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::Text("clicks %d", clicks);
        drawn = clicks;
        ImGui::SetCursorPos(ImVec2(100, 100));
        if (ImGui::InvisibleButton("target", ImVec2(60, 40))) ++clicks;
        ImGui::End();
        switch (phase) {
            case Phase::Start:
                // The window's own start-up events are over before the pointer comes.
                if (f.now() - *first < 500ms) {
                    f.request_repaint_at(*first + 500ms);
                    return;
                }
                test_support::move_pointer(f.window(), 130, 120);
                phase = Phase::Move;
                return;
            case Phase::Move:
                // The frame the move woke: the click comes while the move's settle frames run.
                test_support::click_primary(f.window());
                phase = Phase::Clicked;
                worker = std::thread([&done] {
                    std::this_thread::sleep_for(1500ms);
                    done = true;
                    util::request_repaint();
                });
                return;
            case Phase::Clicked: return;
        }
    };
    const RunEnd end = run_window(settle_options(), factory_of(fn), {});
    if (worker.joinable()) worker.join();
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, 1) << "the click's effect waited for the next input";
}

}  // namespace
}  // namespace qrv_main
