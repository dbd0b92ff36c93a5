// The recorder role against a fake system: the overlay's command line, the flag files, the
// polling loop on a fake clock, the failures and the resumed GUI's state.
#include "main/recorder_role.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "app/recording/persisted_state.hpp"
#include "main/recording_flags.hpp"
#include "support/temp_dir.hpp"

namespace qrv_main {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fake host returns this from unix_time_ns() and also builds its own flag paths from it, so a
// test can name the very files the role will use.
constexpr uint64_t kStamp = 1234567;

// What the role did to the host, kept for checking after the run. The flag members are sampled
// during the run, because the flag files are expected to be gone once it has ended.
struct Log {
    std::vector<std::string> argv;
    std::optional<screen_recorder::RecorderConfig> config;
    std::vector<std::string> reports;
    std::optional<std::pair<uint32_t, std::chrono::milliseconds>> parent_wait;
    bool done_flag_at_overlay_wait = false;
    bool overlay_waited = false;
    bool ready_flag_at_stop = false;
    int sleeps = 0;
};

class FakeOverlay final : public OverlayChild {
public:
    // The log is held by reference: it belongs to the FakeHost, which has to outlive the child.
    // Resetting it with `log = {}` assigns in place, so the reference stays good.
    FakeOverlay(Log& log, fs::path done) : log_(log), done_(std::move(done)) {}
    // Samples the done flag at the moment the role starts to wait. The flag has to be up by then,
    // since it is what tells the overlay to finish.
    void wait() override {
        log_.overlay_waited = true;
        log_.done_flag_at_overlay_wait = flag_set(done_);
    }

private:
    Log& log_;
    fs::path done_;
};

class FakeRecording final : public ActiveRecording {
public:
    FakeRecording(Log& log, util::Result<screen_recorder::RecordingSummary> result, fs::path ready)
        : log_(log), result_(std::move(result)), ready_(std::move(ready)) {}
    // Records whether the ready flag is still raised when the recorder is stopped, then hands out
    // a copy of the prepared result.
    util::Result<screen_recorder::RecordingSummary> stop() override {
        log_.ready_flag_at_stop = flag_set(ready_);
        return result_;
    }

private:
    Log& log_;
    util::Result<screen_recorder::RecordingSummary> result_;
    fs::path ready_;
};

// Answers the role from public fields that a test sets before run(), and writes each notable call
// into `log`. No process, recorder or real clock is involved; only the flag and state files are
// real.
class FakeHost final : public RecorderHost {
public:
    // `flags_` is built from the member `dir_`, not from the moved-from parameter, so `dir_` has
    // to stay declared before `flags_`.
    explicit FakeHost(fs::path dir) : dir_(std::move(dir)), flags_(recording_flags(dir_, kStamp)) {}

    util::Result<std::pair<uint32_t, uint32_t>> primary_monitor_size() override { return monitor; }
    util::Result<fs::path> current_exe() override { return fs::path("/opt/q/quorvalen"); }
    util::Result<fs::path> temp_dir() override { return dir_; }
    util::Result<std::unique_ptr<OverlayChild>> spawn(const std::vector<std::string>& argv) override {
        // Logged before the failure check, so a refused spawn still leaves its command line in the
        // log.
        log.argv = argv;
        if (!spawn_ok) return util::fail("no such file");
        return std::make_unique<FakeOverlay>(log, flags_.done);
    }
    void wait_for_process(uint32_t pid, std::chrono::milliseconds limit) override { log.parent_wait = {{pid, limit}}; }
    util::Result<std::unique_ptr<ActiveRecording>> start_recorder(const screen_recorder::RecorderConfig& c) override {
        // Also logged first: a set config means that a start was attempted, not that it succeeded.
        log.config = c;
        if (!start_error.empty()) return util::fail("{}", start_error);
        return std::make_unique<FakeRecording>(log, stop_result, flags_.ready);
    }
    uint64_t unix_time_ns() override { return kStamp; }
    Clock::time_point now() override { return clock; }
    // Moves the fake clock forward by the requested time and returns at once, which is how a
    // length limit is reached without waiting. The hook then gets the count of sleeps so far,
    // starting at 1, and can raise a flag at an exact poll.
    void sleep(Clock::duration d) override {
        clock += d;
        ++log.sleeps;
        if (on_sleep) on_sleep(log.sleeps);
    }
    void report(std::string_view text) override { log.reports.emplace_back(text); }
    uint32_t own_pid() override { return 777; }

    Log log;
    std::pair<uint32_t, uint32_t> monitor{1920, 1080};
    bool spawn_ok = true;
    std::string start_error;
    util::Result<screen_recorder::RecordingSummary> stop_result =
        screen_recorder::RecordingSummary{"/x/out.mp4", 90, 87, 3.0};
    std::function<void(int)> on_sleep;
    Clock::time_point clock{};
    const fs::path& dir() const { return dir_; }
    const RecordingFlags& flags() const { return flags_; }

private:
    fs::path dir_;
    RecordingFlags flags_;
};

class RecorderRole : public ::testing::Test {
protected:
    // One test calls this again between its cases, so it has to undo what a case changed: the
    // drawing is emptied before the arrow is added, which keeps the count at one, and the output
    // path is set afresh.
    void SetUp() override {
        state_.drawing_state = elements::DrawingState::empty();
        state_.drawing_state.arrows.push_back({});
        state_.parent_pid = 4242;
        auto& p = state_.recording_params;
        p.abs_x = 100;
        p.abs_y = 200;
        // An odd width and a height under the minimum, so the recorded size differs from the
        // requested one in both directions.
        p.width = 101;
        p.height = 30;
        p.fps = 30;
        p.max_seconds = 60;
        p.bitrate = 2'000'000;
        p.output_path = dir_ / "quorvalen-recording-5.mp4";
        // The two frame counts differ, so a check for 87 shows which of them reached the state.
        host_.stop_result = screen_recorder::RecordingSummary{p.output_path, 90, 87, 3.0};
    }

    // Writes `state_` to disk before each run, because a successful run rewrites that file.
    // `resumed_` is filled only when the role calls back to resume the GUI, so an empty one means
    // it never did.
    int run() {
        EXPECT_TRUE(state_.to_json(state_path()).has_value());
        return run_recorder_role(state_path(), host_, [&](GuiLaunch launch) {
            resumed_ = std::move(launch);
            return 0;
        });
    }
    fs::path state_path() const { return dir_ / "quorvalen-state-5.json"; }
    bool no_flags_left() const {
        return !flag_set(host_.flags().stop) && !flag_set(host_.flags().ready) && !flag_set(host_.flags().done);
    }

    // Declared before `host_`, whose initializer reads its path.
    test_support::TempDir dir_;
    FakeHost host_{dir_.path()};
    app::PersistedState state_;
    std::optional<GuiLaunch> resumed_;
};

TEST_F(RecorderRole, StopFlagEndsTheRecordingAndTheGuiResumesWithIt) {
    // The flag goes up inside the third sleep and the role notices it before a fourth, hence the
    // count of 3 below.
    host_.on_sleep = [&](int n) {
        if (n == 3) ASSERT_TRUE(raise_flag(host_.flags().stop));
    };
    ASSERT_EQ(run(), 0);

    // The overlay draws around what is recorded: 101 x 30 becomes 100 x 64.
    const std::vector<std::string> expected = {"/opt/q/quorvalen",
                                               "--overlay",
                                               "--region",
                                               "100,200,100,64",
                                               "--stop-flag",
                                               host_.flags().stop.string(),
                                               "--done-flag",
                                               host_.flags().done.string(),
                                               "--ready-flag",
                                               host_.flags().ready.string(),
                                               "--recorder-pid",
                                               "777",
                                               "--max-seconds",
                                               "60",
                                               "--fps",
                                               "30",
                                               "--monitor-w",
                                               "1920"};
    EXPECT_EQ(host_.log.argv, expected);
    EXPECT_EQ(host_.flags().stop.parent_path(), dir_.path());
    ASSERT_TRUE(host_.log.config);
    EXPECT_EQ(host_.log.config->width, 100u);
    EXPECT_EQ(host_.log.config->height, 64u);
    // 60 seconds at 30 frames per second.
    EXPECT_EQ(host_.log.config->max_frames, 1800u);
    EXPECT_EQ(host_.log.parent_wait, (std::pair<uint32_t, std::chrono::milliseconds>{4242, 3000ms}));
    EXPECT_TRUE(host_.log.ready_flag_at_stop);
    EXPECT_EQ(host_.log.sleeps, 3);
    // Together with the next check this fixes the order of the ending: raise done, wait for the
    // overlay, and only then delete the flag files.
    EXPECT_TRUE(host_.log.done_flag_at_overlay_wait);
    EXPECT_TRUE(no_flags_left());
    EXPECT_TRUE(host_.log.reports.empty());

    // The result has to be in the file on disk as well as in the state handed to the GUI, and both
    // have to agree.
    auto saved = app::PersistedState::load(state_path());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->mp4_to_open, state_.recording_params.output_path);
    EXPECT_EQ(saved->frames_written, 87u);
    ASSERT_TRUE(resumed_ && resumed_->restart_state);
    EXPECT_EQ(resumed_->restart_state->mp4_to_open, saved->mp4_to_open);
    EXPECT_EQ(resumed_->restart_state->frames_written, 87u);
    EXPECT_EQ(resumed_->restart_state->drawing_state.arrows.size(), 1u);
    EXPECT_FALSE(resumed_->case_to_open);
    EXPECT_FALSE(resumed_->locked);
    EXPECT_TRUE(resumed_->notices.empty());
}

// The loop sleeps 100 ms at a time, so 2 seconds take 20 sleeps and 5 seconds take 50, while a
// length of 0 ends before the first sleep. A `sleeps` of -1 marks the length too large to be
// reached; there the stop flag ends the run at the seventh sleep.
TEST_F(RecorderRole, LengthLimitEndsTheRecording) {
    struct Case {
        uint64_t max_seconds;
        uint32_t fps;
        int sleeps;
        uint64_t max_frames;
    };
    for (const Case c : {Case{2, 30, 20, 60}, Case{0, 30, 0, 1}, Case{5, 0, 50, 1},
                         Case{std::numeric_limits<uint64_t>::max(), 0, -1, 1}}) {
        SCOPED_TRACE(c.max_seconds);
        state_.recording_params.max_seconds = c.max_seconds;
        state_.recording_params.fps = c.fps;
        // Only the log is reset. The fake clock runs on from the previous case, so the counts also
        // show that the length is measured from each run's own start.
        host_.log = {};
        if (c.sleeps < 0) {
            host_.on_sleep = [&](int n) {
                if (n == 7) (void)raise_flag(host_.flags().stop);
            };
        }
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(host_.log.sleeps, c.sleeps < 0 ? 7 : c.sleeps);
        EXPECT_EQ(host_.log.config->max_frames, c.max_frames);
        // Dropped so that a stop hook cannot cut a later case short.
        host_.on_sleep = nullptr;
    }
}

// Both failures come after the overlay was spawned, so the role still has to raise done, wait for
// the overlay and delete the flags before it returns 1.
TEST_F(RecorderRole, RecorderFailuresFinishTheOverlayAndReport) {
    struct Case {
        const char* name;
        std::string start_error;
        std::optional<std::string> stop_error;
        const char* text;
    };
    for (const Case& c : {Case{"start", "no frames", std::nullopt, "Quorvalen recording error:\nRecorder::start: no frames"},
                          Case{"stop", "", "encoder broke", "Quorvalen recording error:\nRecorder::stop: encoder broke"}}) {
        SCOPED_TRACE(c.name);
        host_.log = {};
        host_.start_error = c.start_error;
        // This error stays in the host for later runs, so the stop case has to come after the
        // start case. `start_error` is assigned in each case and clears itself.
        if (c.stop_error) host_.stop_result = std::unexpected(*c.stop_error);
        // Ends the polling at the first sleep, which brings the stop case to its failing stop().
        host_.on_sleep = [&](int) { (void)raise_flag(host_.flags().stop); };
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(host_.log.reports.size(), 1u);
        EXPECT_EQ(host_.log.reports[0], c.text);
        EXPECT_TRUE(host_.log.overlay_waited);
        EXPECT_TRUE(host_.log.done_flag_at_overlay_wait);
        EXPECT_TRUE(no_flags_left());
        EXPECT_FALSE(resumed_);
        auto saved = app::PersistedState::load(state_path());
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->mp4_to_open) << "the state file keeps what it held";
    }
}

TEST_F(RecorderRole, FailuresBeforeTheOverlayLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* prefix;
    };
    // Each row breaks a different step, and the prefix tells which one reported it. An 80 x 60
    // monitor cannot hold a region that starts at 100,200; the foreign output path is already
    // refused while the state is loaded.
    const std::vector<Case> cases = {
        {"monitor too small", [&] { host_.monitor = {80, 60}; }, "Quorvalen recording error:\nvalidate_region: "},
        {"output outside the recording folder",
         [&] { state_.recording_params.output_path = "/etc/quorvalen-recording-5.mp4"; },
         "Quorvalen recording error:\nload state: recording output /etc/"},
        {"spawn fails", [&] { host_.spawn_ok = false; }, "Quorvalen recording error:\nspawn overlay: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: SetUp() restores the state, the new host brings an empty log and
        // default answers, and arrange() comes last so that neither reset undoes it.
        SetUp();
        host_ = FakeHost(dir_.path());
        c.arrange();
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(host_.log.reports.size(), 1u);
        EXPECT_TRUE(host_.log.reports[0].starts_with(c.prefix)) << host_.log.reports[0];
        EXPECT_FALSE(host_.log.config) << "no recording started";
        EXPECT_TRUE(no_flags_left());
        EXPECT_FALSE(resumed_);
    }
}

TEST_F(RecorderRole, MissingStateFileFailsAtLoading) {
    // Calls the role directly, because run() would first write a state file.
    const int code = run_recorder_role(dir_ / "absent.json", host_, [&](GuiLaunch) { return 0; });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(host_.log.reports.size(), 1u);
    EXPECT_TRUE(host_.log.reports[0].starts_with("Quorvalen recording error:\nload state: ")) << host_.log.reports[0];
    EXPECT_TRUE(host_.log.argv.empty());
}

// A good recording whose state cannot be written still reaches the GUI, with the error shown.
TEST_F(RecorderRole, StateSaveFailureResumesWithTheStateInMemory) {
    // Runs during polling, after the role has read the state and before it saves the result. It
    // works for a single sleep only: a second call would make fs::remove throw on the folder that
    // is no longer empty.
    host_.on_sleep = [&](int) {
        (void)raise_flag(host_.flags().stop);
        // The written state cannot be renamed over a folder that holds something.
        fs::remove(state_path());
        fs::create_directories(state_path() / "in-the-way");
    };
    ASSERT_EQ(run(), 0);
    // The failed save goes to the resumed GUI as a notice and not to report(), and the run still
    // counts as a success.
    EXPECT_TRUE(host_.log.reports.empty());
    ASSERT_TRUE(resumed_ && resumed_->restart_state);
    EXPECT_EQ(resumed_->restart_state->mp4_to_open, state_.recording_params.output_path);
    EXPECT_EQ(resumed_->restart_state->frames_written, 87u);
    ASSERT_EQ(resumed_->notices.size(), 1u);
    EXPECT_EQ(resumed_->notices[0].message_id, "recording-state-save-failed");
    EXPECT_TRUE(resumed_->notices[0].error.starts_with("save state: ")) << resumed_->notices[0].error;
    EXPECT_TRUE(resumed_->notices[0].closable);
}

}  // namespace
}  // namespace qrv_main
