// The overlay role's loop against a fake window, keyboard, clock and recorder process.
#include "main/overlay_role.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "main/recording_flags.hpp"
#include "support/temp_dir.hpp"

namespace qrv_main {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = OverlayHost::Clock;

// The tests index into this log, which is in call order. Passes are counted apart because pumping
// events leaves no entry.
struct Events {
    std::vector<std::string> calls;  // "message <x>", "rec <x> <s> <tenths>", "border ...", "border gone", "close"
    int passes = 0;
};

// Logs from its destructor, so the log shows when the role lets go of the border relative to its
// other calls. It refers to the host's events, so the host must outlive it.
class FakeBorder final : public BorderHandle {
public:
    explicit FakeBorder(Events& e) : e_(e) {}
    ~FakeBorder() override { e_.calls.push_back("border gone"); }

private:
    Events& e_;
};

class FakeWatch final : public ProcessWatch {
public:
    explicit FakeWatch(std::function<bool()> ended) : ended_(std::move(ended)) {}
    bool ended() override { return ended_(); }

private:
    std::function<bool()> ended_;
};

// A test scripts the host through its function members, which receive the pass number or the time
// elapsed, and reads the log when the role has returned.
class FakeOverlayHost final : public OverlayHost {
public:
    OverlaySettings load_settings() override { return {"Preparing…", capturable}; }
    uint32_t monitor_height() override { return 1080; }
    std::unique_ptr<ProcessWatch> watch_process(uint32_t pid) override {
        watched_pid = pid;
        // Without a recorder_ended from the test there is no process to watch, and the role gets
        // null.
        if (!recorder_ended) return nullptr;
        return std::make_unique<FakeWatch>(recorder_ended);
    }
    void pump_events() override {
        ++events.passes;
        if (on_pass) on_pass(events.passes, elapsed());
    }
    void show_message(std::string_view text, int32_t x) override {
        events.calls.push_back("message " + std::to_string(x) + " " + std::string(text));
    }
    void show_rec(int32_t x, int32_t y, uint32_t s, uint32_t tenths) override {
        events.calls.push_back("rec " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(s) + "s " +
                               std::to_string(tenths));
    }
    // A click stays pending until it is asked for and is then reported once.
    bool take_stop_click() override { return std::exchange(stop_click, false); }
    void close_bar() override { events.calls.push_back("close"); }
    bool escape_down() override { return escape ? escape(elapsed()) : false; }
    std::unique_ptr<BorderHandle> start_border(int32_t x, int32_t y, int32_t w, int32_t h) override {
        events.calls.push_back("border " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                               std::to_string(h));
        return std::make_unique<FakeBorder>(events);
    }
    Clock::time_point now() override { return clock; }
    void sleep(Clock::duration d) override {
        // Time moves only here, so a limit of three minutes runs without real waiting, and a loop
        // that stopped sleeping would never reach it.
        clock += d;
        sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    }
    [[nodiscard]] Clock::duration elapsed() const { return clock - Clock::time_point{}; }

    Events events;
    bool capturable = true;
    bool stop_click = false;
    std::function<bool(Clock::duration)> escape;
    std::function<void(int, Clock::duration)> on_pass;
    std::function<bool()> recorder_ended;
    std::optional<uint32_t> watched_pid;
    std::vector<std::chrono::milliseconds> sleeps;
    Clock::time_point clock{};
};

// The flag files live in the test's own temporary directory, so a flag raised by one test is not
// seen by another.
class OverlayRole : public ::testing::Test {
protected:
    std::vector<std::string> args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"quorvalen", "--overlay",   "--region",   "10,20,640,480",
                                      "--stop-flag", stop().string(), "--done-flag", done().string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    fs::path stop() const { return dir_ / "stop.flag"; }
    fs::path done() const { return dir_ / "done.flag"; }
    fs::path ready() const { return dir_ / "ready.flag"; }
    int run(const std::vector<std::string>& a) { return run_overlay_role(a, host_); }
    size_t count(std::string_view prefix) const {
        return static_cast<size_t>(std::count_if(host_.events.calls.begin(), host_.events.calls.end(),
                                                 [&](const std::string& c) { return c.starts_with(prefix); }));
    }

    test_support::TempDir dir_;
    FakeOverlayHost host_;
};

TEST_F(OverlayRole, WithoutReadyFlagRecordsAtOnceUntilTheDoneFlag) {
    host_.on_pass = [&](int pass, Clock::duration) {
        if (pass == 40) (void)raise_flag(done());
    };
    ASSERT_EQ(run(args({"--fps", "30", "--monitor-w", "1920"})), 0);
    // Needed before the indexing below: with fewer than two entries, size() - 2 would wrap round.
    ASSERT_GE(host_.events.calls.size(), 3u);
    EXPECT_EQ(host_.events.calls[0], "border 10,20,640,480");
    // On a 1920 monitor the 250-wide bar starts at (1920 - 250) / 2 = 835, and 30 frames per
    // second are passed as 300 tenths.
    EXPECT_EQ(host_.events.calls[1], "rec 835,8 0s 300");
    // The flag raised during pass 40 does not keep that pass from drawing, hence 40 updates and
    // not 39.
    EXPECT_EQ(count("rec "), 40u);
    EXPECT_EQ(count("message"), 0u);
    // The border goes before the bar, when the loop has ended.
    EXPECT_EQ(host_.events.calls[host_.events.calls.size() - 2], "border gone");
    EXPECT_EQ(host_.events.calls.back(), "close");
    // 1000 / 30 ms, logged in whole milliseconds.
    EXPECT_EQ(host_.sleeps.front(), 33ms);
    EXPECT_FALSE(flag_set(stop()));
    EXPECT_FALSE(host_.watched_pid);
}

// The ready flag appears in pass 5, so passes 1 to 4 show the message and pass 5 already starts
// the border and the bar, at entries 4 and 5. The click of pass 3 stays pending in the fake until
// taken, so a role that first asked for it once recording would raise the stop flag and fail here.
TEST_F(OverlayRole, PreparesUntilReadyAndIgnoresAClickMeanwhile) {
    host_.on_pass = [&](int pass, Clock::duration) {
        if (pass == 3) host_.stop_click = true;  // while preparing
        if (pass == 5) (void)raise_flag(ready());
        if (pass == 8) (void)raise_flag(done());
    };
    ASSERT_EQ(run(args({"--ready-flag", ready().string(), "--monitor-w", "200", "--fps", "-5"})), 0);
    EXPECT_EQ(host_.events.calls[0], "message 0 Preparing…");
    EXPECT_EQ(count("message"), 4u);
    EXPECT_EQ(host_.sleeps[0], 16ms);
    EXPECT_EQ(host_.events.calls[4], "border 10,20,640,480");
    EXPECT_TRUE(host_.events.calls[5].starts_with("rec ")) << host_.events.calls[5];
    EXPECT_TRUE(host_.events.calls[5].ends_with(" 600")) << "an unusable --fps keeps 60";
    EXPECT_FALSE(flag_set(stop())) << "a click while preparing does not stop";
}

// The key's state is polled, so a key held since before the start looks like a press. The release
// between 1 s and 2 s makes the press at 2 s count, and the done flag at 3 s ends the run.
TEST_F(OverlayRole, EscapeHeldAtTheStartOnlyStopsOnceReleasedAndPressedAgain) {
    // Down during the first second, up for a second, down again from 2 s on.
    host_.escape = [](Clock::duration t) { return t < 1s || t >= 2s; };
    bool seen_before_release = false;
    host_.on_pass = [&](int, Clock::duration t) {
        if (t < 2s && flag_set(stop())) seen_before_release = true;
        if (t >= 3s) (void)raise_flag(done());
    };
    ASSERT_EQ(run(args()), 0);
    EXPECT_FALSE(seen_before_release);
    EXPECT_TRUE(flag_set(stop()));
}

TEST_F(OverlayRole, ClickWritesTheStopFlagAndTheOverlayWaitsForTheRecorder) {
    bool ended = false;
    // The watch holds a copy of this function, but the copy refers to the same local variable, so
    // pass 10 can end the recorder.
    host_.recorder_ended = [&] { return ended; };
    host_.on_pass = [&](int pass, Clock::duration) {
        if (pass == 2) host_.stop_click = true;
        if (pass == 10) ended = true;
    };
    ASSERT_EQ(run(args({"--recorder-pid", "+4321"})), 0);
    EXPECT_EQ(host_.watched_pid, 4321u);
    EXPECT_TRUE(flag_set(stop()));
    EXPECT_EQ(host_.events.passes, 10) << "the overlay stays until the recorder is gone";
}

// No pass hook, recorder or key is set, so only the clock can end these runs. The default limit is
// 60 + 10 = 70 s, and the margins leave room for the last pause, about 16 ms at 60 frames per
// second.
TEST_F(OverlayRole, TimeLimitsEndTheOverlay) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        Clock::duration min, max;
    };
    const std::vector<Case> cases = {
        // Recording: 10 s after --max-seconds.
        {"stop-now", {"--max-seconds", "2"}, 12s, 12s + 40ms},
        {"default max-seconds", {}, 70s, 70s + 40ms},
        // Preparing without a ready flag ever: 180 s.
        {"preparing", {"--ready-flag", (dir_ / "never.flag").string()}, 180s, 180s + 20ms},
        {"absurd max-seconds", {"--max-seconds", "18446744073709551615", "--ready-flag", (dir_ / "never.flag").string()},
         180s, 180s + 20ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host puts the clock back to zero and empties the log, since the cases share one
        // fixture.
        host_ = FakeOverlayHost();
        ASSERT_EQ(run(args(c.extra)), 0);
        EXPECT_GT(host_.elapsed(), c.min);
        EXPECT_LE(host_.elapsed(), c.max);
        EXPECT_EQ(host_.events.calls.back(), "close");
    }
}

// The command line is checked before the host shows anything. The exit code is 2, against 0 for a
// completed run, and the reason goes to standard error.
TEST_F(OverlayRole, MissingRequiredFlagShowsNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"quorvalen", "--overlay", "--region", "1,2,3,4", "--done-flag", "d"}), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[overlay] missing --stop-flag\n");
    EXPECT_TRUE(host_.events.calls.empty());
    EXPECT_EQ(host_.events.passes, 0);
}

// With the bar kept out of recordings, it moves off a region that covers the top centre.
TEST_F(OverlayRole, BarStaysOutOfTheRecordedRegion) {
    host_.capturable = false;
    host_.on_pass = [&](int pass, Clock::duration) {
        if (pass == 1) (void)raise_flag(done());
    };
    // Written out because args() has a region of its own. This one spans the monitor's width from
    // the top down to y = 500, so the bar goes 8 below it, to 508, and not to 8 as in the first
    // test.
    ASSERT_EQ(run({"quorvalen", "--overlay", "--region", "0,0,1920,500", "--stop-flag", stop().string(),
                   "--done-flag", done().string()}),
              0);
    EXPECT_EQ(host_.events.calls[1], "rec 835,508 0s 600");
}

}  // namespace
}  // namespace qrv_main
