// The window host driven in this process with small handlers: normal end, the kinds of failure
// and the idle behaviour of the frame loop.
#include "main/window_host.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <X11/keysym.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <optional>
#include <utility>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "scripted_handler.hpp"
#include "support/env_guard.hpp"
#include "util/background_job.hpp"
#include "x11_keyboard.hpp"

namespace qrv_main {
namespace {

using namespace std::chrono_literals;
using app::Clock;

using test_support::factory_of;

WindowOptions test_options() {
    WindowOptions o;
    o.title = "host test";
    o.inner_size = std::array<float, 2>{400.0f, 300.0f};
    o.min_width = 200.0f;
    return o;
}

TEST(WindowHost, RunsFramesUntilTheHandlerCloses) {
    app::CreationContext seen;
    int frames = 0;
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      EXPECT_EQ(f.frame_index(), static_cast<uint64_t>(frames));
                                      ImGui::Begin("probe");
                                      ImGui::TextUnformatted("olá");
                                      ImGui::End();
                                      if (++frames == 3) f.close();
                                      f.request_repaint();
                                  }, &seen),
                                  {});
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_EQ(frames, 3);
    EXPECT_NE(seen.window, nullptr);
    EXPECT_NE(seen.imgui, nullptr);
    EXPECT_FALSE(seen.gl_renderer.empty());
    EXPECT_FALSE(seen.gl_version.empty());
}

TEST(WindowHost, IdleLoopSleepsUntilARepaintIsRequested) {
    std::vector<Clock::time_point> frames;
    std::thread worker;
    std::atomic<bool> requested{false};
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      frames.push_back(f.now());
                                      if (frames.size() == 1) {
                                          // Nothing asks for frames now; a worker wakes the
                                          // loop after a while.
                                          worker = std::thread([&requested] {
                                              std::this_thread::sleep_for(600ms);
                                              requested = true;
                                              util::request_repaint();
                                          });
                                      } else if (requested) {
                                          // A late start-up event of a loaded machine may
                                          // still bring a frame before the request; only the
                                          // worker's request ends the run.
                                          f.close();
                                      }
                                  }),
                                  {});
    worker.join();
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_GE(frames.size(), 2u);
    // Before the worker's request only the first frame and a few that settle the window's own
    // start-up events (map, expose, focus) ran; a loop that does not wait would run hundreds.
    size_t before_wake = 0;
    for (const auto& t : frames) before_wake += (t - frames.front() < 550ms) ? 1 : 0;
    EXPECT_LE(before_wake, 12u);
    // The worker's request woke the loop.
    EXPECT_GE(frames.back() - frames.front(), 550ms);
}

// A field that asks for the keyboard in a frame no input brought (a deadline's frame) gets it
// without waiting for input: the toolkit gives it in the next frame, which the loop runs on its
// own. A worker wakes the loop a second later in any case.
TEST(WindowHost, AFieldThatAsksForTheKeyboardGetsItWithoutInput) {
    std::optional<Clock::time_point> shown, active;
    bool active_before_wake = false;
    std::thread worker;
    std::atomic<bool> woken{false};
    bool asked = false;
    const Clock::time_point start = Clock::now();
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      if (!shown) {
                                          if (f.now() - start < 400ms) {
                                              f.request_repaint_at(start + 400ms);
                                              return;
                                          }
                                          shown = f.now();
                                          worker = std::thread([&woken] {
                                              std::this_thread::sleep_for(1000ms);
                                              woken = true;
                                              util::request_repaint();
                                          });
                                      }
                                      ImGui::Begin("form");
                                      if (!std::exchange(asked, true)) ImGui::SetKeyboardFocusHere();
                                      static char text[16] = "";
                                      ImGui::InputText("##field", text, sizeof text);
                                      if (ImGui::IsItemActive() && !active) {
                                          active = f.now();
                                          active_before_wake = !woken;
                                      }
                                      ImGui::End();
                                      if (woken) f.close();
                                  }),
                                  {});
    if (worker.joinable()) worker.join();
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_TRUE(shown && active);
    // A loop that waited for input would give the field the keyboard only in the frame the
    // worker's wake-up brings.
    EXPECT_TRUE(active_before_wake) << "the field waited for input";
}

// Once the window's start-up events are over, each of a worker's repaint requests gets the
// frame that takes its result and the one that shows it, while a key typed into the window
// brings the frames that let the toolkit settle after input. Each request comes when the loop
// rests after the one before, and the frames between two rests are that request's: however
// slowly the frames run, two requests never share them.
TEST(WindowHost, AWorkersWakeUpGetsTwoFramesAndInputItsSettleFrames) {
    constexpr size_t kWakes = 8;
    int frames = 0;
    // 0 start-up, 1 the worker's wake-ups, 2 type a key, 3 typed, 4 done (UI thread only)
    int phase = 0;
    std::optional<int> woke_after;  // the frames run before the latest wake-up
    std::vector<int> per_wake;
    int typed_at = 0;
    bool key_seen = false;
    std::optional<int> input_frames;
    std::optional<Clock::time_point> first;
    WindowOptions options = test_options();
    // At rest: the loop is about to wait with no frame due.
    options.on_wait = [&](std::optional<Clock::time_point> due) {
        if (due) return;
        if (phase == 1) {
            if (woke_after) per_wake.push_back(frames - *woke_after);
            if (per_wake.size() == kWakes) phase = 2;
            woke_after = frames;
            util::request_repaint();  // as a worker's result does; the wait ends at once
        } else if (phase == 3 && key_seen) {
            input_frames = frames - typed_at;
            phase = 4;
            util::request_repaint();
        }
    };
    const RunEnd end = run_window(options, factory_of([&](app::FrameContext& f) {
                                      const int n = ++frames;
                                      if (!first) first = f.now();
                                      switch (phase) {
                                          case 0:
                                              if (f.now() - *first < 500ms) {
                                                  f.request_repaint_at(*first + 500ms);
                                              } else {
                                                  phase = 1;
                                              }
                                              return;
                                          case 2:
                                              test_support::type_key(f.window(), XK_a);
                                              typed_at = n;
                                              phase = 3;
                                              return;
                                          case 3:
                                              if (!ImGui::GetIO().InputQueueCharacters.empty()) key_seen = true;
                                              return;
                                          case 4:
                                              f.close();
                                              return;
                                          default:
                                              return;
                                      }
                                  }),
                                  {});
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_EQ(per_wake.size(), kWakes);
    int total = 0;
    for (size_t i = 0; i < kWakes; ++i) {
        EXPECT_GE(per_wake[i], 2) << "wake-up " << i;
        total += per_wake[i];
    }
    // A stray window event may bring its own frames; four frames per wake-up is the fault.
    EXPECT_LE(total, 2 * int{kWakes} + 3);
    ASSERT_TRUE(input_frames);
    EXPECT_GE(*input_frames, 3) << "the frame of the key and two settling ones";
}

// A window that appears in a frame a worker's wake-up brought is hidden while it measures its
// content; the loop runs the frames that show it without waiting for input.
TEST(WindowHost, AWindowOpenedByAWorkersWakeUpShowsWithoutInput) {
    std::atomic<bool> woken{false}, done{false};
    bool shown = false;
    std::thread worker;
    std::optional<Clock::time_point> first;
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      if (!first) first = f.now();
                                      if (done) {
                                          f.close();
                                          return;
                                      }
                                      if (!woken) {
                                          if (f.now() - *first < 500ms) {
                                              f.request_repaint_at(*first + 500ms);
                                          } else if (!worker.joinable()) {
                                              worker = std::thread([&] {
                                                  woken = true;
                                                  util::request_repaint();
                                                  std::this_thread::sleep_for(600ms);
                                                  done = true;
                                                  util::request_repaint();
                                              });
                                          }
                                          return;
                                      }
                                      ImGui::Begin("late", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
                                      ImGui::TextUnformatted("a worker's result");
                                      if (!ImGui::GetCurrentWindow()->Hidden) shown = true;
                                      ImGui::End();
                                  }),
                                  {});
    if (worker.joinable()) worker.join();
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    EXPECT_TRUE(shown);
}

TEST(WindowHost, RepaintDeadlinePacesFrames) {
    std::vector<Clock::time_point> frames;
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      frames.push_back(f.now());
                                      if (frames.size() == 16) f.close();
                                      f.request_repaint_after(100ms);
                                  }),
                                  {});
    EXPECT_EQ(end.kind, RunEndKind::Closed) << end.text;
    ASSERT_EQ(frames.size(), 16u);
    // The window's own start-up events (map, expose, focus) bring a few frames early; every
    // other frame waits for its deadline.
    int early = 0;
    for (size_t i = 1; i < frames.size(); ++i) early += (frames[i] - frames[i - 1] < 90ms) ? 1 : 0;
    EXPECT_LE(early, 6);
    EXPECT_GE(frames.back() - frames.front(), 900ms);
}

TEST(WindowHost, FailureKinds) {
    {
        SCOPED_TRACE("creator error");
        const RunEnd end = run_window(
            test_options(),
            [](const app::CreationContext&, app::AppInputs) -> util::Result<std::unique_ptr<app::FrameHandler>> {
                return util::fail("open mirror: disk on fire");
            },
            {});
        EXPECT_EQ(end.kind, RunEndKind::CreatorFailed);
        EXPECT_EQ(end.text, "open mirror: disk on fire");
    }
    {
        SCOPED_TRACE("exception in a frame");
        const RunEnd end = run_window(test_options(), factory_of([](app::FrameContext& f) {
                                          ImGui::Begin("left open by the exception");
                                          if (f.frame_index() == 1) throw std::runtime_error("frame fault");
                                          ImGui::End();
                                          f.request_repaint();
                                      }),
                                      {});
        EXPECT_EQ(end.kind, RunEndKind::ProgramError);
        EXPECT_EQ(end.text, "Quorvalen panic:\nuncaught exception: frame fault");
    }
    {
        SCOPED_TRACE("exception in the construction");
        const RunEnd end = run_window(
            test_options(),
            [](const app::CreationContext&, app::AppInputs) -> util::Result<std::unique_ptr<app::FrameHandler>> {
                throw std::runtime_error("construction fault");
            },
            {});
        EXPECT_EQ(end.kind, RunEndKind::ProgramError);
        EXPECT_NE(end.text.find("construction fault"), std::string::npos) << end.text;
    }
    {
        SCOPED_TRACE("no OpenGL context");
        WindowOptions o = test_options();
        o.force_context_failure = true;
        bool created = false;
        const RunEnd end = run_window(
            o,
            [&](const app::CreationContext&, app::AppInputs) -> util::Result<std::unique_ptr<app::FrameHandler>> {
                created = true;
                return util::fail("unreachable");
            },
            {});
        EXPECT_EQ(end.kind, RunEndKind::RendererFailed);
        EXPECT_NE(end.text.find("create window"), std::string::npos) << end.text;
        EXPECT_FALSE(created);
    }
    {
        SCOPED_TRACE("no display");
        test_support::EnvGuard env;
        env.set("DISPLAY", std::nullopt);
        env.set("WAYLAND_DISPLAY", std::nullopt);
        const RunEnd end = run_window(test_options(), factory_of([](app::FrameContext& f) { f.close(); }), {});
        EXPECT_EQ(end.kind, RunEndKind::EventLoopFailed);
        EXPECT_NE(end.text.find("glfwInit"), std::string::npos) << end.text;
    }
}

TEST(WindowHost, CloseRequestCanBeCancelled) {
    int frames = 0;
    int cancelled = 0;
    const RunEnd end = run_window(test_options(), factory_of([&](app::FrameContext& f) {
                                      ++frames;
                                      if (frames == 2) glfwSetWindowShouldClose(f.window(), GLFW_TRUE);
                                      if (f.close_requested() && cancelled == 0) {
                                          ++cancelled;
                                          f.cancel_close();
                                      }
                                      if (frames == 5) f.close();
                                      f.request_repaint();
                                  }),
                                  {});
    EXPECT_EQ(end.kind, RunEndKind::Closed);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(frames, 5);
}

}  // namespace
}  // namespace qrv_main
