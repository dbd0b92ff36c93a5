// The record button in the application's frame, with a fake system: what a start hands to the
// recorder, when it waits for saves, and what each refused or failed start says and leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "app/app.hpp"
#include "app/cases/save_jobs.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/sync_counts.hpp"
#include "frame_driver.hpp"
#include "i18n/messages.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "ui/settings_sandbox.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

class FakeLaunch final : public RecorderLaunch {
public:
    std::optional<MonitorSize> monitor = MonitorSize{1920, 1080};
    fs::path dir;
    std::optional<std::string> dir_error, exe_error, start_error;
    std::vector<std::vector<std::string>> started;
    int ended = 0;

    std::optional<MonitorSize> primary_monitor_size() override { return monitor; }
    util::Result<fs::path> temp_dir() override {
        if (dir_error) return std::unexpected(*dir_error);
        return dir;
    }
    util::Result<fs::path> current_exe() override {
        if (exe_error) return std::unexpected(*exe_error);
        return fs::path("/opt/quorvalen dir/quorvalen");
    }
    util::Status start(const std::vector<std::string>& argv) override {
        if (start_error) return std::unexpected(*start_error);
        started.push_back(argv);
        return {};
    }
    void end_process() override { ++ended; }
};

RecordingWindow window_at(float x, float y) {
    RecordingWindow w;
    w.inner_min = interaction::PointF{x, y};
    w.pixels_per_point = 1.0f;
    w.outer_pos = std::array<float, 2>{x - 2, y - 24};
    w.inner_size = std::array<float, 2>{1200, 900};
    w.placement = WindowPlacementSnapshot{int32_t(x) - 2, int32_t(y) - 24, int32_t(x) + 1202, int32_t(y) + 902, 1};
    return w;
}

std::string failed_text(const std::string& error) {
    i18n::MessageArgs args;
    args.set("error", error);
    return i18n::messages::tr_display("recording-failed", args);
}

class AppRecording : public ::testing::Test, protected AppDriver {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        launch->dir = tmp.path();
        app.recording.launch = launch;
        app.recording.window = [this] { return window; };
        frame();  // lays the canvas out
    }

    // Runs the start as the toolbar's button asks for it.
    void click_record() {
        app.recording.record_requested = true;
        last = frame();
    }
    // Starts at once with the canvas where a test put it (no frame lays it out anew).
    void start_now() {
        FrameContext ctx(nullptr, Clock::now(), 0.016, 99, false);
        FrameInput input;
        Frame f{ctx, input};
        app.start_recording(f);
    }
    [[nodiscard]] std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    ui_testing::SettingsSandbox sandbox;
    test_support::TempDir tmp;
    std::shared_ptr<FakeLaunch> launch = std::make_shared<FakeLaunch>();
    RecordingWindow window = window_at(100, 50);
    std::optional<FrameContext> last;
};

TEST_F(AppRecording, RecordHandsTheWorkToTheRecorderAndEnds) {
    settings::update([](settings::Settings& s) {
        s.recording_fps = 24;
        s.recording_quality_preset = settings::RecordingQualityPreset::High;
    });
    app.shell.min_window_width = 1010.0f;
    click_record();
    const interaction::RectF canvas = app.canvas.canvas_rect;  // as the recording's frame laid it out

    EXPECT_EQ(launch->ended, 1);
    ASSERT_EQ(launch->started.size(), 1u);
    const std::vector<std::string>& argv = launch->started[0];
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "/opt/quorvalen dir/quorvalen");
    EXPECT_EQ(argv[1], "--record-then-resume");
    const fs::path state_file = argv[2];
    EXPECT_EQ(state_file.parent_path(), tmp.path());
    EXPECT_EQ(state_file.filename().string().rfind("quorvalen-state-", 0), 0u);

    auto state = PersistedState::load(state_file);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(check_recording_paths(*state, tmp.path()));
    EXPECT_EQ(state->drawing_state.arrows.size(), 1u);
    const screen_recorder::RecordingParams& p = state->recording_params;
    EXPECT_EQ(p.abs_x, static_cast<int32_t>(100 + canvas.min.x));
    EXPECT_EQ(p.abs_y, static_cast<int32_t>(50 + canvas.min.y));
    EXPECT_EQ(p.width, static_cast<uint32_t>(canvas.max.x - canvas.min.x) & ~1u);
    EXPECT_EQ(p.height, static_cast<uint32_t>(canvas.max.y - canvas.min.y) & ~1u);
    EXPECT_EQ(p.fps, 24u);
    EXPECT_EQ(p.bitrate, 4'000'000u);
    EXPECT_TRUE(p.requested_at_unix_ms.has_value());
    EXPECT_EQ(state->window_pos, window.outer_pos);
    EXPECT_EQ(state->window_size, window.inner_size);
    EXPECT_EQ(state->window_placement, window.placement);
    EXPECT_EQ(state->min_window_width, 1010.0f);
    EXPECT_EQ(state->parent_pid, static_cast<uint32_t>(::getpid()));
    EXPECT_FALSE(state->mp4_to_open);
    EXPECT_EQ(state->frames_written, 0u);

    // The recording's name is taken already: nobody else can put a file or a link there.
    struct stat st {};
    ASSERT_EQ(::lstat(p.output_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(files().size(), 2u);
}

// The drawing a start hands over comes back one Undo away, and whether it was the one last
// saved comes with it. From a clean canvas (a returning recording shown over it, a clear) the
// drawing one Undo away is the work handed over, unless the clean canvas is itself what was
// saved; the undo history itself ends with the process.
TEST_F(AppRecording, TheWorkHandedOverIsTheDrawingOrTheOneUndoAwayFromACleanCanvas) {
    const elements::DrawingState drawn = app.canvas.drawing_state.clone();
    enum class Saved { Nothing, Drawing, CleanCanvas };
    struct Case {
        const char* name;
        bool clean_canvas;  // the drawing one Undo away
        Saved saved;
        bool hands_drawing;  // else the clean canvas
        bool handed_saved;
    };
    const Case cases[] = {
        {"drawing on the canvas, saved", false, Saved::Drawing, true, true},
        {"drawing on the canvas, unsaved", false, Saved::Nothing, true, false},
        {"clean canvas, saved drawing one Undo away", true, Saved::Drawing, true, true},
        {"clean canvas, unsaved drawing one Undo away", true, Saved::Nothing, true, false},
        {"clean canvas saved over an older drawing one Undo away", true, Saved::CleanCanvas, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch->started.clear();
        app.canvas.history = {};
        app.canvas.drawing_state = drawn.clone();
        app.case_state.saved_drawing_hash.reset();
        if (c.saved == Saved::Drawing) app.case_state.drawing_saved(drawn.content_hash());
        if (c.clean_canvas) {
            app.canvas.push_undo();
            app.canvas.drawing_state = elements::DrawingState::empty();
        }
        if (c.saved == Saved::CleanCanvas) app.case_state.drawing_saved(app.canvas.drawing_state.content_hash());
        click_record();
        ASSERT_EQ(launch->started.size(), 1u);
        auto state = PersistedState::load(launch->started[0][2]);
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(state->drawing_state.arrows, c.hands_drawing ? drawn.arrows : elements::DrawingState::empty().arrows);
        EXPECT_EQ(state->drawing_saved, c.handed_saved);
        for (const fs::path& f : files()) fs::remove(f);
    }
}

TEST_F(AppRecording, AStartWaitsForWorkThatWritesUserDataAndThenRunsWithoutAnotherClick) {
    launch->started.clear();
    launch->ended = 0;
    auto work = std::make_shared<SaveJobCount>();  // a save job storing a capture or a video
    click_record();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("recording-finishing-save"));
    EXPECT_TRUE(app.recording.record_when_idle);
    EXPECT_TRUE(last->repaint_at().has_value());
    frame();
    EXPECT_EQ(launch->ended, 0);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(last->repaint_at().has_value());

    work.reset();
    frame();
    EXPECT_FALSE(app.recording.record_when_idle);
    EXPECT_EQ(launch->started.size(), 1u);
    EXPECT_EQ(launch->ended, 1);
}

// Uploads and sync passes carry nothing that is not already in the outboxes: the resumed
// program sends it. A start never waits for them.
TEST_F(AppRecording, UploadsAndSyncPassesDoNotHoldAStart) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> hold;  // the work; it ends when the holder goes
    };
    const Case cases[] = {
        {"media upload or download",
         [] {
             cases::sync::sync_counts().media_jobs_in_flight.fetch_add(1);
             return std::shared_ptr<void>(nullptr, [](void*) { cases::sync::sync_counts().media_jobs_in_flight.fetch_sub(1); });
         }},
        {"media drain",
         [] {
             cases::sync::sync_counts().media_drain_running.store(true);
             return std::shared_ptr<void>(nullptr, [](void*) { cases::sync::sync_counts().media_drain_running.store(false); });
         }},
        {"drain pass",
         [] {
             auto gate = std::make_shared<cases::sync::DrainGate>();
             auto pass = std::make_shared<cases::sync::GatePass>(*gate, "test-redrain", [] {});
             return std::shared_ptr<void>(nullptr, [gate, pass](void*) mutable { pass.reset(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch->started.clear();
        launch->ended = 0;
        auto work = c.hold();
        click_record();
        EXPECT_FALSE(app.recording.record_when_idle);
        EXPECT_NE(app.canvas.status_hint, i18n::messages::tr("recording-finishing-save"));
        EXPECT_EQ(launch->started.size(), 1u);
        EXPECT_EQ(launch->ended, 1);
        work.reset();
        for (const fs::path& f : files()) fs::remove(f);
    }
}

TEST_F(AppRecording, ASaveScreenJobIsWaitedForUntilItsOutcomeIsShown) {
    // The job's own count has dropped once its thread ends, but its message comes a frame
    // later: a start in between would have its failure overwritten by "saved".
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    app.capture.save_screen_job = util::BackgroundJob<util::Result<SavedScreenshot>>::start(
        "test-screen-save", [released]() -> util::Result<SavedScreenshot> {
            released.wait();
            return SavedScreenshot{false, "/tmp/shot.png"};
        });
    launch->start_error = "posix_spawn: Permission denied";
    click_record();
    EXPECT_TRUE(app.recording.record_when_idle);
    release.set_value();
    for (const test_support::Deadline patience; !patience.passed() && app.recording.record_when_idle;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame();
    }
    EXPECT_FALSE(app.capture.save_screen_job);
    EXPECT_EQ(app.canvas.status_hint, failed_text("posix_spawn: Permission denied"));
}

TEST_F(AppRecording, RefusedStartsSayWhyAndWriteNothing) {
    struct Case {
        const char* name;
        std::optional<RecordingWindow> window;
        interaction::RectF canvas;
        std::string hint;
    };
    const interaction::RectF laid_out{{0, 40}, {1200, 860}};
    const Case cases[] = {
        {"window place unknown", RecordingWindow{}, laid_out, "Cannot start recording: window position unknown"},
        {"collapsed canvas", window_at(100, 50), {{0, 40}, {1200, 40}}, "Cannot start recording: canvas is empty"},
        {"window on a monitor to the right", window_at(2000, 50), laid_out,
         "Move the Quorvalen window fully on-screen before starting a recording."},
        {"window on a monitor to the left", window_at(-1500, 50), laid_out,
         "Move the Quorvalen window fully on-screen before starting a recording."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = *c.window;
        app.canvas.canvas_rect = c.canvas;
        start_now();
        EXPECT_EQ(app.canvas.status_hint, c.hint);
        EXPECT_TRUE(launch->started.empty());
        EXPECT_EQ(launch->ended, 0);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(app.canvas.drawing_state.arrows.size(), 1u);
    }
}

TEST_F(AppRecording, FailedHandOversSayWhyAndTidyUp) {
    struct Case {
        const char* name;
        void (*fail)(FakeLaunch&);
        const char* error;
        size_t state_files_left;
    };
    const Case cases[] = {
        {"no temporary folder", [](FakeLaunch& l) { l.dir_error = "temporary folder: not ours"; },
         "temporary folder: not ours", 0},
        // The state file stays: the program that would read it is unknown, not the state.
        {"program path unknown", [](FakeLaunch& l) { l.exe_error = "no /proc"; }, "no /proc", 1},
        {"recorder does not start", [](FakeLaunch& l) { l.start_error = "posix_spawn: No such file"; },
         "posix_spawn: No such file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *launch = FakeLaunch{};
        launch->dir = tmp.path();
        c.fail(*launch);
        click_record();
        EXPECT_EQ(app.canvas.status_hint, failed_text(c.error));
        // The status line's font has no glyph for the isolation marks around the error.
        EXPECT_EQ(app.canvas.status_hint.find("\u2068"), std::string::npos);
        EXPECT_EQ(launch->ended, 0);
        const auto left = files();
        EXPECT_EQ(left.size(), c.state_files_left);
        for (const fs::path& f : left) {
            EXPECT_EQ(f.filename().string().rfind("quorvalen-state-", 0), 0u);
            fs::remove(f);
        }
        EXPECT_EQ(app.canvas.drawing_state.arrows.size(), 1u);
        EXPECT_FALSE(app.recording.record_when_idle);
    }
}

}  // namespace
}  // namespace app
