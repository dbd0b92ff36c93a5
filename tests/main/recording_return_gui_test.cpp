// Coming back from a recording, the way the program does on a private X server: the recorder
// role records the screen for a second with the real recorder (only its overlay process is left
// out), saves the result into the restart state and resumes the program's application in the
// same process, in the real window. The recording opens over a clean canvas; one Undo, typed on
// the X server's keyboard, brings the drawing back. Then Play, pause, seeks and a close follow
// each other within a few frames, a case clip is opened and closed again, and the run ends:
// nothing of the hand-over is left in the runtime folder. Recording again while a recording is
// the backdrop keeps the drawing one Undo away; closing a video with its toolbar clears what
// was drawn over it, one Undo away too.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <X11/keysym.h>

#include <malloc.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/frame/window_title.hpp"
#include "app/recording/persisted_state.hpp"
#include "main/recorder_role.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/env_guard.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "support/test_video.hpp"
#include "x11_keyboard.hpp"

namespace {

namespace fs = std::filesystem;

// The system's recorder host without the overlay process (the test binary is no program to
// start as one) and without waiting for a parent.
class NoOverlayHost final : public qrv_main::RecorderHost {
public:
    NoOverlayHost() : real_(qrv_main::system_recorder_host()) {}
    util::Result<std::pair<uint32_t, uint32_t>> primary_monitor_size() override { return real_->primary_monitor_size(); }
    util::Result<fs::path> current_exe() override { return real_->current_exe(); }
    util::Result<fs::path> temp_dir() override { return real_->temp_dir(); }
    util::Result<std::unique_ptr<qrv_main::OverlayChild>> spawn(const std::vector<std::string>&) override {
        struct Gone final : qrv_main::OverlayChild {
            void wait() override {}
        };
        return std::make_unique<Gone>();
    }
    void wait_for_process(uint32_t, std::chrono::milliseconds) override {}
    util::Result<std::unique_ptr<qrv_main::ActiveRecording>> start_recorder(
        const screen_recorder::RecorderConfig& c) override {
        return real_->start_recorder(c);
    }
    uint64_t unix_time_ns() override { return real_->unix_time_ns(); }
    Clock::time_point now() override { return real_->now(); }
    void sleep(Clock::duration d) override { real_->sleep(d); }
    void report(std::string_view text) override { reports.emplace_back(text); }
    uint32_t own_pid() override { return real_->own_pid(); }

    std::vector<std::string> reports;

private:
    std::unique_ptr<qrv_main::RecorderHost> real_;
};

elements::DrawingState drawing_with_template() {
    elements::DrawingState d = elements::DrawingState::empty();
    d.vertical_marker_zero_degrees = test_support::marker(200);
    d.vertical_marker_720_degrees = test_support::marker(900);
    d.arrows.push_back(test_support::arrow(300, 200, 420, 260));
    d.circles.push_back(test_support::circle(500, 300, 90, 60));
    return d;
}

bool same_elements(const elements::DrawingState& a, const elements::DrawingState& b) {
    return a.arrows == b.arrows && a.circles == b.circles &&
           a.vertical_marker_zero_degrees == b.vertical_marker_zero_degrees &&
           a.vertical_marker_720_degrees == b.vertical_marker_720_degrees;
}

// The system's recording start without the system: the recorder's command line is kept and the
// process goes on (the test ends the window itself).
class KeptLaunch final : public app::RecorderLaunch {
public:
    std::optional<app::MonitorSize> primary_monitor_size() override { return app::MonitorSize{1920, 1080}; }
    util::Result<fs::path> temp_dir() override { return app::recording_dir(); }
    util::Result<fs::path> current_exe() override { return fs::path("/opt/quorvalen/quorvalen"); }
    util::Status start(const std::vector<std::string>& argv) override {
        started = argv;
        return {};
    }
    void end_process() override { ended = true; }
    std::vector<std::string> started;
    bool ended = false;
};

// The state file a recording start handed to the recorder, its recording cut to one second.
std::optional<fs::path> handed_state(const KeptLaunch& launch) {
    if (!launch.ended || launch.started.size() != 3) return std::nullopt;
    const fs::path file = launch.started[2];
    auto state = app::PersistedState::load(file);
    if (!state) return std::nullopt;
    state->recording_params.max_seconds = 1;
    if (!state->to_json(file)) return std::nullopt;
    return file;
}

// A click on the video toolbar's rightmost button, Close.
void click_video_close(GLFWwindow* w) {
    ImGuiWindow* bar = ImGui::FindWindowByName("##video_scrub_toolbar");
    if (bar != nullptr) test_support::press_at(w, bar->Pos.x + bar->Size.x - 16.0f, bar->Pos.y + 16.0f);
}

// Ctrl+Z typed on the X server's keyboard.
void undo_key(GLFWwindow* w) { test_support::type_key(w, XK_z, test_support::kControlMask); }

// A script's stages, one after the other. A stage waits in frames for what it needs, bounded in
// time: one that has not got it within the patience ends the run, and the test reports the
// stage it stopped at.
struct Stages {
    int step = 0;
    test_support::Deadline patience;

    void next() {
        ++step;
        patience.restart();
    }
    // Ends the run when the current stage has waited too long.
    void guard(app::FrameContext& f) const {
        if (!f.close_requested() && patience.passed()) f.close();
    }
};


// A private home and runtime folder; local-only storage, no language prompt.
class RecordingReturnOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        const fs::path runtime = home / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        env.set("XDG_RUNTIME_DIR", runtime.string());
        settings::update([](settings::Settings& s) {
            s.ask_language_on_start = false;
            s.case_storage_mode = settings::CaseStorageMode::LocalOnly;
        });
    }
    void TearDown() override {
        settings::update([&](settings::Settings& s) { s = before; });
    }

    test_support::PrivateHome home;
    test_support::EnvGuard env;
    const settings::Settings before = settings::get();
};

TEST_F(RecordingReturnOnX, TheDrawingComesBackWithOneUndoAndPlaybackSurvivesQuickCommands) {
    auto dir = app::recording_dir();
    ASSERT_TRUE(dir) << dir.error();
    app::PersistedState state;
    state.drawing_state = drawing_with_template();
    state.window_size = std::array<float, 2>{1280.0f, 800.0f};
    state.window_pos = std::array<float, 2>{100.0f, 60.0f};
    app::CurrentCase open_case;
    open_case.case_uuid = "5b0f3a52-7c1e-4d5a-9f00-1a2b3c4d5e6f";
    open_case.plate = "QRV2A26";
    open_case.clips.push_back({"clip-1", "capture-clip-1", 1000});
    state.current_case = open_case;
    auto& p = state.recording_params;
    p.abs_x = 200;
    p.abs_y = 150;
    // A width FFmpeg's RGBA converter does not cover in whole blocks: it writes past the last
    // pixel of a buffer without room. With the pictures on the heap rather than in mappings of
    // their own, such a write breaks the allocator's records and a later free aborts.
    p.width = 1000;
    p.height = 600;
    p.fps = 15;
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    p.max_seconds = 1;
    p.bitrate = 800'000;
    auto output = app::temp_recording_path(*dir);
    auto state_file = app::temp_state_path(*dir);
    ASSERT_TRUE(output && state_file);
    p.output_path = *output;
    ASSERT_TRUE(state.to_json(*state_file).has_value());

    const elements::DrawingState drawn = drawing_with_template();
    struct Seen {
        bool opened_clean = false;
        int commands = 0;
        bool escape_kept_the_drawing = false;
        bool clip_opened_clean = false;
    } seen;
    Stages stages;
    const fs::path clip = home / "clip.mp4";
    auto prepare = [](app::App&) {};
    auto script = [&](app::App& a, app::FrameContext& f, int n) {
        GLFWwindow* w = f.window();
        auto& bg = a.video.background;
        stages.guard(f);
        switch (stages.step) {
            case 0:  // the recording is the backdrop, paused on its first picture, over a clean canvas
                if (!bg.active || !bg.picture.ready()) break;
                seen.opened_clean = same_elements(a.canvas.drawing_state, {});
                undo_key(w);
                stages.next();
                break;
            case 1:  // one Undo brings the drawing back over the recording
                if (same_elements(a.canvas.drawing_state, drawn)) stages.next();
                break;
            case 2:  // Play, pause, seeks, Play: one command every other frame
                if (n % 2 != 0) break;
                switch (seen.commands++) {
                    case 0: test_support::key(w, GLFW_KEY_SPACE, true), test_support::key(w, GLFW_KEY_SPACE, false); break;
                    case 1: recording::native_player::seek_to_frame(*bg.player, bg.player->frame_count() / 2); break;
                    case 2: test_support::key(w, GLFW_KEY_SPACE, true), test_support::key(w, GLFW_KEY_SPACE, false); break;
                    case 3: test_support::key(w, GLFW_KEY_RIGHT, true), test_support::key(w, GLFW_KEY_RIGHT, false); break;
                    case 4: test_support::key(w, GLFW_KEY_SPACE, true), test_support::key(w, GLFW_KEY_SPACE, false); break;
                    case 5: recording::native_player::seek_to_frame(*bg.player, 0); break;
                    default:
                        // Closed while it plays.
                        test_support::key(w, GLFW_KEY_ESCAPE, true), test_support::key(w, GLFW_KEY_ESCAPE, false);
                        stages.next();
                        break;
                }
                break;
            case 3:  // Escape closes the video only; a clip of the case opens next
                if (bg.active) break;
                seen.escape_kept_the_drawing = same_elements(a.canvas.drawing_state, drawn);
                ASSERT_TRUE(test_support::make_test_video(clip, 1, 15, 320, 240));
                a.video.pending_open = app::PendingVideoOpen{clip, 0, 0, std::string("clip-1")};
                stages.next();
                break;
            case 4:  // the clip replaces the drawing
                if (!bg.active || !bg.picture.ready()) break;
                seen.clip_opened_clean = same_elements(a.canvas.drawing_state, {});
                test_support::key(w, GLFW_KEY_SPACE, true), test_support::key(w, GLFW_KEY_SPACE, false);
                undo_key(w);
                stages.next();
                break;
            case 5:  // and one Undo brings it back
                if (!same_elements(a.canvas.drawing_state, drawn)) break;
                f.close();
                stages.next();
                break;
            default: break;
        }
    };

    NoOverlayHost host;
    const std::vector<std::string> args{"quorvalen"};
    const int code = qrv_main::run_recorder_role(*state_file, host, [&](qrv_main::GuiLaunch launch) {
        launch.handover_file = *state_file;
        auto end = qrv_main::run_gui(args, std::move(launch), test_support::driven(prepare, script));
        return end && *end == qrv_main::GuiEnd::Closed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(host.reports.empty()) << host.reports.front();
    EXPECT_EQ(stages.step, 6) << "the run stopped waiting at this stage";
    EXPECT_TRUE(seen.opened_clean) << "the recording opens over a clean canvas";
    EXPECT_TRUE(seen.escape_kept_the_drawing);
    EXPECT_TRUE(seen.clip_opened_clean);
    EXPECT_FALSE(fs::exists(*state_file)) << "read, then deleted";
    // The player's clean-up thread deletes it after the run.
    EXPECT_TRUE(test_support::wait_until([&] { return !fs::exists(*output); })) << "the recording went with its player";
}

// Record from the toolbar, then record again at once while the recording plays as the backdrop
// over the clean canvas: the second recording hands over the drawing one Undo away. Back from
// it, Undo brings the drawing back over the recording, the toolbar's close clears it with the
// video and Undo brings it back again; a clip of the case opened over the drawing and closed
// with nothing drawn over it leaves the drawing one Undo away as well.
TEST_F(RecordingReturnOnX, TheDrawingStaysOneUndoAwayAcrossRecordingsAndClosedVideos) {
    const elements::DrawingState drawn = drawing_with_template();
    const std::vector<std::string> args{"quorvalen"};
    // Asks for a recording once the canvas is laid out and no video is about to open, again
    // after a refused start, until the start has handed over.
    const auto record_once_shown = [](const std::shared_ptr<KeptLaunch>& launch) {
        return [launch](app::App& a, app::FrameContext& f, int) {
            const auto& bg = a.video.background;
            const auto& canvas = a.canvas.canvas_rect;
            const bool shown = !a.video.pending_open && (!bg.active || bg.picture.ready()) &&
                               canvas.max.x > canvas.min.x && canvas.max.y > canvas.min.y;
            if (shown && !a.recording.record_requested && !launch->ended) a.recording.record_requested = true;
            if (launch->ended) f.close();
        };
    };

    // 1. The drawing on the canvas; Record.
    auto first = std::make_shared<KeptLaunch>();
    auto with_drawing = [&](app::App& a) {
        a.startup.splash_active = false;
        a.canvas.drawing_state = drawn.clone();
        a.recording.launch = first;
    };
    ASSERT_TRUE(qrv_main::run_gui(args, {}, test_support::driven(with_drawing, record_once_shown(first))));
    const auto state1 = handed_state(*first);
    ASSERT_TRUE(state1);

    // 2. Back with the recording over a clean canvas; Record again at once.
    NoOverlayHost host;
    auto second = std::make_shared<KeptLaunch>();
    std::optional<bool> opened_clean;
    auto record_again = record_once_shown(second);
    EXPECT_EQ(qrv_main::run_recorder_role(*state1, host, [&](qrv_main::GuiLaunch launch) {
                  launch.handover_file = *state1;
                  auto prepare = [&](app::App& a) { a.recording.launch = second; };
                  auto script = [&](app::App& a, app::FrameContext& f, int n) {
                      if (a.video.background.active && !opened_clean) {
                          opened_clean = same_elements(a.canvas.drawing_state, {});
                      }
                      record_again(a, f, n);
                  };
                  return qrv_main::run_gui(args, std::move(launch), test_support::driven(prepare, script)) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(opened_clean, true);
    const auto state2 = handed_state(*second);
    ASSERT_TRUE(state2);
    auto handed = app::PersistedState::load(*state2);
    ASSERT_TRUE(handed);
    EXPECT_TRUE(same_elements(handed->drawing_state, drawn)) << "the second recording hands the drawing over";

    // 3. Back again: Undo, close the recording with its toolbar, Undo; open a clip of the case,
    // close it, Undo.
    const fs::path clip = home / "clip.mp4";
    ASSERT_TRUE(test_support::make_test_video(clip, 1, 15, 320, 240));
    struct Seen {
        bool recording_opened_clean = false;
        bool close_cleared_the_drawing = false;
        bool clip_opened_clean = false;
    } seen;
    Stages stages;
    auto script = [&](app::App& a, app::FrameContext& f, int) {
        GLFWwindow* w = f.window();
        auto& bg = a.video.background;
        stages.guard(f);
        switch (stages.step) {
            case 0:
                if (!bg.active || !bg.picture.ready()) break;
                seen.recording_opened_clean = same_elements(a.canvas.drawing_state, {});
                undo_key(w);
                stages.next();
                break;
            case 1:  // the drawing is back over the recording; the toolbar's close
                if (!same_elements(a.canvas.drawing_state, drawn)) break;
                click_video_close(w);
                stages.next();
                break;
            case 2:
                if (bg.active) break;
                seen.close_cleared_the_drawing = same_elements(a.canvas.drawing_state, {});
                undo_key(w);
                stages.next();
                break;
            case 3:  // the drawing is back; a clip of the case
                if (!same_elements(a.canvas.drawing_state, drawn)) break;
                a.case_state.current_case.emplace();
                a.case_state.current_case->case_uuid = "5b0f3a52-7c1e-4d5a-9f00-1a2b3c4d5e6f";
                a.case_state.current_case->clips.push_back({"clip-1", "capture-clip-1", 1000});
                a.video.pending_open = app::PendingVideoOpen{clip, 0, 0, std::string("clip-1")};
                stages.next();
                break;
            case 4:
                if (!bg.active || !bg.picture.ready()) break;
                seen.clip_opened_clean = same_elements(a.canvas.drawing_state, {});
                click_video_close(w);
                stages.next();
                break;
            case 5:
                if (bg.active) break;
                undo_key(w);
                stages.next();
                break;
            case 6:  // one Undo after closing the clip
                if (!same_elements(a.canvas.drawing_state, drawn)) break;
                f.close();
                stages.next();
                break;
            default: break;
        }
    };
    EXPECT_EQ(qrv_main::run_recorder_role(*state2, host, [&](qrv_main::GuiLaunch launch) {
                  launch.handover_file = *state2;
                  return qrv_main::run_gui(args, std::move(launch), test_support::driven([](app::App&) {}, script)) ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(host.reports.empty()) << host.reports.front();
    EXPECT_EQ(stages.step, 7) << "the run stopped waiting at this stage";
    EXPECT_TRUE(seen.recording_opened_clean);
    EXPECT_TRUE(seen.close_cleared_the_drawing) << "the toolbar's close clears what was drawn over the video";
    EXPECT_TRUE(seen.clip_opened_clean);
}

// The case's chip in the window title over a returning recording: the clean canvas is not the
// drawing last saved, so a case with a capture reads unsaved; once Undo has brought the drawing
// back it reads saved again when the drawing was the one last saved before the recording.
TEST_F(RecordingReturnOnX, TheCaseChipSaysWhetherTheCanvasIsTheDrawingLastSaved) {
    auto dir = app::recording_dir();
    ASSERT_TRUE(dir) << dir.error();
    const elements::DrawingState drawn = drawing_with_template();
    const app::TitleTexts texts = app::TitleTexts::current();
    const auto chip = [](const std::string& title) { return title.substr(title.rfind('(') + 1); };
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        auto output = app::temp_recording_path(*dir);
        ASSERT_TRUE(output) << output.error();
        ASSERT_TRUE(test_support::make_test_video(*output, 1, 15, 320, 240));

        app::PersistedState state;
        state.drawing_state = drawing_with_template();
        state.window_size = std::array<float, 2>{1280.0f, 800.0f};
        state.recording_params.fps = 15;
        state.recording_params.output_path = *output;
        state.mp4_to_open = *output;
        state.frames_written = 15;
        app::CurrentCase open_case;
        open_case.case_uuid = "5b0f3a52-7c1e-4d5a-9f00-1a2b3c4d5e6f";
        open_case.plate = "QRV2A26";
        open_case.captures.push_back({"capture-1", std::nullopt, std::nullopt, std::nullopt});
        state.current_case = open_case;
        state.drawing_saved = saved;

        struct Seen {
            bool clean = false;
            size_t undo_steps = 0;
            std::string chip_over_clean_canvas;
            std::string chip_after_undo;
        } seen;
        Stages stages;
        auto script = [&](app::App& a, app::FrameContext& f, int) {
            stages.guard(f);
            const std::string title = a.shell.window_title.value_or("");
            switch (stages.step) {
                case 0:
                    if (!a.video.background.active || !a.video.background.picture.ready()) break;
                    seen.clean = same_elements(a.canvas.drawing_state, {});
                    seen.undo_steps = a.canvas.history.undo_stack().size();
                    seen.chip_over_clean_canvas = chip(title);
                    undo_key(f.window());
                    stages.next();
                    break;
                case 1:  // the frame that brought the drawing back; the title of the next one
                    if (same_elements(a.canvas.drawing_state, drawn)) stages.next();
                    break;
                case 2:
                    seen.chip_after_undo = chip(title);
                    f.close();
                    stages.next();
                    break;
                default: break;
            }
        };
        qrv_main::GuiLaunch launch;
        launch.restart_state = std::move(state);
        const std::vector<std::string> args{"quorvalen"};
        auto end = qrv_main::run_gui(args, std::move(launch), test_support::driven([](app::App&) {}, script));
        ASSERT_TRUE(end) << end.error();

        EXPECT_EQ(stages.step, 3) << "the run stopped waiting at this stage";
        EXPECT_TRUE(seen.clean) << "the recording opens over a clean canvas";
        EXPECT_EQ(seen.undo_steps, 1u);
        EXPECT_EQ(seen.chip_over_clean_canvas, texts.chip_unsaved + ")");
        EXPECT_EQ(seen.chip_after_undo, (saved ? texts.chip_saved : texts.chip_unsaved) + ")");
    }
}

}  // namespace
