// The frames the loop runs before it waits again, so that the window shows its final picture
// without more input: after a worker's result that closes a job's windows and opens its
// outcome (the frame that takes the result still draws the job's windows, and the outcome's
// window comes back at its old size), after a result taken when what it changes was already
// drawn, after a stream of results, and after a click that arrives while the frames of earlier
// input still run. Each test learns from the loop itself that it has nothing more to do.
#include "main/window_host.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "scripted_handler.hpp"
#include "support/deadline.hpp"
#include "util/background_job.hpp"
#include "util/channel.hpp"
#include "x11_keyboard.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace qrv_main {
namespace {

using namespace std::chrono_literals;
using app::Clock;

using test_support::factory_of;

// A flag one thread raises and another waits for, up to kPatience.
class Latch {
public:
    void release() { open_ = true; }
    [[nodiscard]] bool wait() const { return test_support::wait_until([this] { return open_.load(); }); }
    [[nodiscard]] bool released() const { return open_.load(); }

private:
    std::atomic<bool> open_{false};
};

// `waits` is told, on the UI thread, each time the loop is about to wait, when its next frame
// without input is due; with none due the window keeps what it shows until input or a worker
// wakes it.
WindowOptions settle_options(std::function<void(std::optional<Clock::time_point> due)> waits) {
    WindowOptions o;
    o.title = "settle test";
    o.inner_size = std::array<float, 2>{640.0f, 400.0f};
    o.on_wait = std::move(waits);
    return o;
}

// Wakes the loop as a window event does; called from `waits` it ends the wait at once.
void wake_loop() { glfwPostEmptyEvent(); }

// A worker for a test that takes its verdict when the loop has nothing more to do. `work` runs
// once the window has come to rest after its start; the verdict is taken at the first rest after
// the work is finished. A loop that never rests after the work leaves nothing to look at: once
// the time is up it is woken with `gave_up` set, and the run ends.
struct Worker {
    Latch started;
    Latch verdict;
    std::atomic<bool> gave_up{false};
    bool settled = false;  // the verdict is taken (UI thread)
    std::thread thread;

    void start(std::function<void()> work) {
        thread = std::thread([this, work = std::move(work)] {
            (void)started.wait();
            work();
            if (!verdict.wait()) {
                gave_up = true;
                wake_loop();
            }
        });
    }
    // The loop's waits: at its first rest the work starts; at the first rest once `finished`
    // holds, `look` records what the window shows, and the loop is woken to end the run.
    std::function<void(std::optional<Clock::time_point>)> waits(std::function<bool()> finished,
                                                               std::function<void()> look) {
        return [this, finished = std::move(finished), look = std::move(look)](std::optional<Clock::time_point> due) {
            if (due || settled) return;
            if (!started.released()) {
                started.release();
            } else if (finished()) {
                look();
                settled = true;
                verdict.release();
                wake_loop();
            }
        };
    }
    // The frame ends the run once this holds.
    [[nodiscard]] bool over() const { return settled || gave_up; }
    ~Worker() {
        if (thread.joinable()) thread.join();
    }
};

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
    Latch job_shown;        // the job's windows are on the screen: the worker may end
    Latch outcome_settled;  // the loop waits after the result: what it shows now stays
    std::thread worker;
    Drawn last;                 // the frame before the current one
    std::optional<Drawn> seen;  // what was on the screen when the worker woke the loop again
    Drawn settled;              // what the frame of that wake-up drew
    const auto waits = [&](std::optional<Clock::time_point> due) {
        switch (phase) {
            case Phase::Start:
                // The window's own start-up events are over before anything is shown.
                if (due) return;
                phase = Phase::EarlierOutcome;
                wake_loop();
                return;
            case Phase::Job:
                // Between two looks at the job's progress.
                if (last.job_windows) job_shown.release();
                return;
            case Phase::Outcome:
                if (!due) outcome_settled.release();
                return;
            case Phase::EarlierOutcome: return;
        }
    };
    const auto fn = [&](app::FrameContext& f) {
        Drawn drawn;
        if (done) {
            seen = last;
            outcome_window("Import finished: 12 cases and 30 pictures restored.", settled);
            f.close();
            return;
        }
        switch (phase) {
            case Phase::Start: return;
            case Phase::EarlierOutcome:
                // An earlier job's outcome, dismissed: its window exists, at that text's size.
                outcome_window("Export finished.", drawn);
                if (drawn.outcome) phase = Phase::Job;
                f.request_repaint();
                break;
            case Phase::Job:
                if (!worker.joinable()) {
                    worker = std::thread([&] {
                        (void)job_shown.wait();
                        result = true;
                        util::request_repaint();
                        (void)outcome_settled.wait();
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
    const RunEnd end = run_window(settle_options(waits), factory_of(fn), {});
    if (worker.joinable()) worker.join();
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_TRUE(outcome_settled.released()) << "the loop kept running frames after the result";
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

// What a result changes is drawn before the frame reads the channel, as the status line is
// drawn before the storage jobs are read: the frame that takes the result shows the old text,
// and only the frame after it the new one. The worker only sends; the channel wakes the loop.
TEST(FrameSettle, AResultTakenAfterWhatItChangesWasDrawnShowsWithoutInput) {
    const std::string before = "Sending your local history to the cloud...";
    const std::string after = "1 case sent to the cloud.";
    auto [sender, rx] = util::make_channel<std::string>();
    std::string status = before;
    std::string drawn;  // the text the last frame drew
    std::optional<std::string> seen;
    Worker worker;
    worker.start([&after, tx = std::move(sender)] { (void)tx.send(after); });
    const auto waits = worker.waits([&] { return status == after; }, [&] { seen = drawn; });
    const auto fn = [&](app::FrameContext& f) {
        if (worker.over()) {
            f.close();
            return;
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("status", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(status.c_str());
        ImGui::End();
        drawn = status;
        for (auto got = rx.try_recv(); got.has_value(); got = rx.try_recv()) status = std::move(*got);
    };
    const RunEnd end = run_window(settle_options(waits), factory_of(fn), {});
    worker.thread.join();
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_FALSE(worker.gave_up) << "the result was never taken, or the loop never came to rest after it";
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, after) << "the old text stayed on the screen";
}

// A worker that streams progress gets a frame per interval of a tenth of a second, not one per
// message (nor two: the frame that shows what one took takes the next ones), and its last
// message shows once it stops.
TEST(FrameSettle, AStreamOfResultsRunsFewFramesAndShowsTheLastOne) {
    constexpr int kMessages = 1000;
    auto [sender, rx] = util::make_channel<int>();
    int count = 0;
    int drawn = 0;
    int frames = 0;  // from the first message on
    std::optional<int> seen;
    Clock::time_point first_sent, settled_at;
    Worker worker;
    worker.start([&first_sent, tx = std::move(sender)] {
        first_sent = Clock::now();
        for (int i = 1; i <= kMessages; ++i) {
            (void)tx.send(i);
            std::this_thread::sleep_for(1ms);  // a message every millisecond or so
        }
    });
    const auto waits = worker.waits([&] { return count == kMessages; },
                                    [&] {
                                        seen = drawn;
                                        settled_at = Clock::now();
                                    });
    const auto fn = [&](app::FrameContext& f) {
        if (worker.over()) {
            f.close();
            return;
        }
        if (count > 0) ++frames;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("progress", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::Text("%d of %d", count, kMessages);
        ImGui::End();
        drawn = count;
        for (auto got = rx.try_recv(); got.has_value(); got = rx.try_recv()) count = *got;
    };
    const RunEnd end = run_window(settle_options(waits), factory_of(fn), {});
    worker.thread.join();
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_FALSE(worker.gave_up) << "the stream's end never showed";
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, kMessages);
    // About ten frames a second, and a few more for the first showing of the text.
    const double seconds = std::chrono::duration<double>(settled_at - first_sent).count();
    EXPECT_LE(frames, 4 + static_cast<int>(seconds * 12.0)) << "over " << seconds << " s";
}

// A quick click that lands in the frames a pointer move brought gets frames of its own: its
// release reaches the button, and what the button changed shows. The count is drawn before the
// button that changes it, as the canvas is painted before the toolbars that change it, and the
// button draws nothing that changes, as a colour swatch does not.
TEST(FrameSettle, AClickDuringTheFramesOfAPointerMoveShowsWhatItChangedWithoutMoreInput) {
    enum class Phase { Start, Move, Click, Clicked, Done };
    Phase phase = Phase::Start;
    int clicks = 0;
    int drawn = 0;            // the count the frame before the current one drew
    std::optional<int> seen;  // the count on the screen when the loop had nothing more to do
    const auto waits = [&](std::optional<Clock::time_point> due) {
        if (due) return;
        if (phase == Phase::Start) {
            // The window's own start-up events are over before the pointer comes.
            phase = Phase::Move;
            wake_loop();
        } else if (phase == Phase::Clicked) {
            phase = Phase::Done;
            wake_loop();
        }
    };
    const auto fn = [&](app::FrameContext& f) {
        if (phase == Phase::Done) {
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
            case Phase::Move:
                test_support::move_pointer(f.window(), 130, 120);
                phase = Phase::Click;
                return;
            case Phase::Click:
                // The frame the move woke: the click comes while the move's settle frames run.
                // Its events are in the window's queue before the loop looks again, so the loop
                // cannot run out of work before they arrive.
                test_support::click_primary(f.window());
                XSync(glfwGetX11Display(), False);
                phase = Phase::Clicked;
                return;
            default: return;
        }
    };
    const RunEnd end = run_window(settle_options(waits), factory_of(fn), {});
    ASSERT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, 1) << "the click's effect waited for the next input";
}

}  // namespace
}  // namespace qrv_main
