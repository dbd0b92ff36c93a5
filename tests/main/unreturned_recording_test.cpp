// A recording that did not come back, taken up at a start: whose restart state counts as
// abandoned, what comes back of it, and which of the recording's files go.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/app_create.hpp"
#include "cases/mirror/open.hpp"
#include "main/unreturned_recording.hpp"
#include "platform/process.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/file_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace qrv_main {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void age(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// What a killed recorder leaves: its restart state (a drawing and a case), the empty name the
// recording was to be written under, the staging file it was writing, and its ready flag.
struct Leftovers {
    fs::path state, output, staging, ready;
};

Leftovers leave_recording(const fs::path& dir, uint64_t stamp, uint32_t parent_pid = 4242) {
    const std::string n = std::to_string(stamp);
    Leftovers l{dir / ("quorvalen-state-" + n + ".json"), dir / ("quorvalen-recording-" + n + ".mp4"),
                dir / ("quorvalen-recording-" + n + ".mp4.tmp"), dir / ("quorvalen-rec-ready-" + n + "1.flag")};
    app::PersistedState s;
    s.drawing_state = elements::DrawingState::empty();
    s.drawing_state.arrows.push_back(test_support::arrow(10, 20, 30, static_cast<int32_t>(stamp % 1000)));
    s.parent_pid = parent_pid;
    s.recording_params.fps = 15;
    s.recording_params.output_path = l.output;
    app::CurrentCase c;
    c.case_uuid = "case-" + n;
    c.plate = "QRV" + n;
    s.current_case = c;
    EXPECT_TRUE(s.to_json(l.state).has_value());
    std::ofstream(l.output).flush();
    std::ofstream(l.staging) << "partial";
    std::ofstream(l.ready).flush();
    for (const auto& p : {l.state, l.output, l.staging, l.ready}) age(p, 10s);
    return l;
}

// The id of a process that has ended.
uint32_t ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<uint32_t>(child);
}

StateOwners owners(bool writer_alive, bool started_on) {
    return {[=](uint32_t) { return writer_alive; }, [=](const fs::path&) { return started_on; }};
}

TEST(UnreturnedRecording, OnlyAStateNobodyOwnsIsTakenUp) {
    struct Case {
        const char* name;
        bool writer_alive, started_on, held, taken;
    };
    const Case cases[] = {
        {"recorder gone", false, false, false, true},
        {"the GUI that wrote it is about to start its recorder", true, false, false, false},
        {"a recorder or a restored program runs on it", false, true, false, false},
        {"a process holds it", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const Leftovers l = leave_recording(dir.path(), 1765670400123456789u);
        std::optional<test_support::FileHolder> holder;
        if (c.held) {
            holder.emplace(std::vector<fs::path>{l.state});
            ASSERT_TRUE(holder->holding()) << holder->start_error();
        }

        auto taken = take_up_unreturned_recording(dir.path(), owners(c.writer_alive, c.started_on));
        ASSERT_EQ(taken.has_value(), c.taken);
        if (taken) {
            EXPECT_EQ(taken->file, l.state);
            EXPECT_TRUE(taken->claim.held());
            ASSERT_EQ(taken->state.drawing_state.arrows.size(), 1u);
            ASSERT_TRUE(taken->state.current_case);
            EXPECT_EQ(taken->state.current_case->plate, "QRV1765670400123456789");
            EXPECT_FALSE(taken->state.mp4_to_open) << "an empty recording is no video";
            EXPECT_TRUE(fs::exists(l.state)) << "the GUI deletes it once it runs";
        }
        // The recording's files go with a taken state and stay with an owned one.
        for (const auto& p : {l.output, l.staging, l.ready}) EXPECT_EQ(fs::exists(p), !c.taken) << p;
        EXPECT_TRUE(fs::exists(l.state));
    }
}

TEST(UnreturnedRecording, TheNewestComesBackFirstAndTheOthersAtLaterStarts) {
    test_support::TempDir dir;
    const Leftovers older = leave_recording(dir.path(), 900);
    const Leftovers newer = leave_recording(dir.path(), 1000);
    auto first = take_up_unreturned_recording(dir.path(), owners(false, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file, newer.state);
    EXPECT_TRUE(fs::exists(older.state));
    EXPECT_TRUE(fs::exists(older.output)) << "an older recording's files wait for its own start";

    // A second start while the first runs does not take the same state.
    auto second = take_up_unreturned_recording(dir.path(), owners(false, false));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->file, older.state);

    // The first run deletes its state once it runs; the next start finds the one left.
    fs::remove(newer.state);
    second.reset();
    auto third = take_up_unreturned_recording(dir.path(), owners(false, false));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->file, older.state);
}

TEST(UnreturnedRecording, FlagsStayWhileAnyRecordingMayRun) {
    test_support::TempDir dir;
    const Leftovers dead = leave_recording(dir.path(), 1000, 1);
    const Leftovers running = leave_recording(dir.path(), 2000, 2);
    const StateOwners one_alive{[](uint32_t pid) { return pid == 2; }, [](const fs::path&) { return false; }};
    auto taken = take_up_unreturned_recording(dir.path(), one_alive);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->file, dead.state);
    EXPECT_FALSE(fs::exists(dead.output));
    EXPECT_TRUE(fs::exists(dead.ready)) << "a flag cannot be told apart from the running recorder's";
    EXPECT_TRUE(fs::exists(running.ready));
    EXPECT_TRUE(fs::exists(running.output));

    // A flag raised just now may belong to a recorder that started after the owners were seen.
    taken.reset();
    fs::remove(dead.state);
    const fs::path fresh = dir / "quorvalen-rec-stop-3.flag";
    std::ofstream(fresh).flush();
    (void)take_up_unreturned_recording(dir.path(), owners(false, false));
    EXPECT_FALSE(fs::exists(running.ready));
    EXPECT_FALSE(fs::exists(dead.ready));
    EXPECT_TRUE(fs::exists(fresh));
}

TEST(UnreturnedRecording, AUsableRecordingComesBackAsTheVideo) {
    if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
    test_support::TempDir dir;
    const Leftovers l = leave_recording(dir.path(), 1000);
    ASSERT_TRUE(test_support::make_test_video(l.output, 1, 15, 160, 120));
    auto taken = take_up_unreturned_recording(dir.path(), owners(false, false));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->state.mp4_to_open, l.output);
    EXPECT_EQ(taken->state.frames_written, 15u);
    EXPECT_TRUE(fs::exists(l.output));
    EXPECT_FALSE(fs::exists(l.staging));
}

// The work taken up opens as a returning recording does: with a usable video over a clean
// canvas and the drawing one Undo away, without one with the drawing back directly.
TEST(UnreturnedRecording, TheWorkOpensAsAReturningRecordingDoes) {
    for (const bool usable : {true, false}) {
        SCOPED_TRACE(usable ? "usable video" : "no usable video");
        if (usable && !test_support::ffmpeg_available()) continue;
        test_support::TempDir dir;
        const Leftovers l = leave_recording(dir.path(), 1000);
        if (usable) ASSERT_TRUE(test_support::make_test_video(l.output, 1, 15, 160, 120));
        auto taken = take_up_unreturned_recording(dir.path(), owners(false, false));
        ASSERT_TRUE(taken);
        const std::vector<elements::Arrow> drawn = taken->state.drawing_state.arrows;
        ASSERT_EQ(drawn.size(), 1u);

        app::AppInputs in;
        in.restart_state = std::move(taken->state);
        app::StartupServices services;
        services.open_mirror = cases::mirror::open_in_memory_mirror;
        services.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
        auto made = app::App::create(std::move(in), services);
        ASSERT_TRUE(made) << made.error();
        app::App& a = **made;
        EXPECT_EQ(a.video.pending_open.has_value(), usable);
        if (usable) {
            EXPECT_EQ(a.video.pending_open->path, l.output);
            EXPECT_TRUE(a.canvas.drawing_state.arrows.empty()) << "the video opens over a clean canvas";
            a.canvas.undo();
        }
        EXPECT_EQ(a.canvas.drawing_state.arrows, drawn);
        EXPECT_FALSE(a.canvas.can_undo());
    }
}

TEST(UnreturnedRecording, UnusableStatesGoOnceTheyAreOld) {
    test_support::TempDir dir;
    const fs::path old_garbage = dir / "quorvalen-state-1.json";
    const fs::path reserved = dir / "quorvalen-state-2.json";  // a start writes it next
    const fs::path elsewhere = dir / "quorvalen-state-3.json";
    const fs::path outside = dir / "sub" / "quorvalen-recording-3.mp4";
    std::ofstream(old_garbage) << "{";
    std::ofstream(reserved).flush();
    app::PersistedState s;
    s.recording_params.output_path = outside;
    fs::create_directories(outside.parent_path());
    std::ofstream(outside).flush();
    ASSERT_TRUE(s.to_json(elsewhere).has_value());
    const fs::path flag = dir / "quorvalen-rec-done-4.flag";
    std::ofstream(flag).flush();
    for (const auto& p : {old_garbage, elsewhere, flag}) age(p, 5min);

    EXPECT_FALSE(take_up_unreturned_recording(dir.path(), owners(false, false)));
    EXPECT_FALSE(fs::exists(old_garbage));
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(outside)) << "a file the state names outside the folder is never touched";
    EXPECT_TRUE(fs::exists(reserved));
    EXPECT_TRUE(fs::exists(flag)) << "the reserved state may be a recording about to start";
}

TEST(UnreturnedRecording, CommandLinesThatStartTheProgramOnAState) {
    test_support::TempDir dir;
    const fs::path state = dir / "quorvalen-state-5.json";
    const fs::path other = dir / "quorvalen-state-6.json";
    std::ofstream(state).flush();
    std::ofstream(other).flush();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool names;
    };
    const std::vector<Case> cases = {
        {"recorder", {"quorvalen", "--record-then-resume", state.string()}, true},
        {"restored, relative to its folder", {"quorvalen", "--restore-state", "quorvalen-state-5.json"}, true},
        {"restored through another spelling", {"quorvalen", "--restore-state", (dir / "." / state.filename()).string()},
         true},
        {"flag without a value", {"quorvalen", "--restore-state"}, false},
        {"another state", {"quorvalen", "--restore-state", other.string()}, false},
        {"another flag", {"quorvalen", "--open-case-id", state.string()}, false},
        {"the path alone", {"quorvalen", state.string()}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_names(c.args, dir.path(), state), c.names) << c.name;
    }
}

// The system's owners: a process started on the state keeps it from being taken up until it
// is gone; the GUI that wrote it, while it runs, too.
TEST(UnreturnedRecording, ALiveRecorderKeepsItsStateOnTheSystem) {
    test_support::TempDir dir;
    const Leftovers l = leave_recording(dir.path(), 1000, static_cast<uint32_t>(::getpid()));
    const StateOwners system = system_state_owners();
    EXPECT_FALSE(take_up_unreturned_recording(dir.path(), system)) << "its writer runs";

    const Leftovers recorded = leave_recording(dir.path(), 2000, ended_pid());
    // The stand-in recorder waits on a pipe nobody writes to, in the shell itself: a shell that
    // forked a command would leave a copy bearing its command line until that command ran, and the
    // copy outlives the shell's kill.
    const fs::path pipe = dir / "never-written";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto recorder = platform::spawn({{"/bin/sh", "-c", "exec 3<>\"$0\"; read -r line <&3", pipe.string(), "quorvalen",
                                      "--record-then-resume", recorded.state.string()},
                                     {}});
    ASSERT_TRUE(recorder) << recorder.error();
    ASSERT_TRUE(test_support::wait_until([&] { return system.started_on(recorded.state); }, 20s, 20ms));
    EXPECT_FALSE(take_up_unreturned_recording(dir.path(), system));
    for (const auto& p : {l.state, l.output, l.ready, recorded.state, recorded.output, recorded.ready}) {
        EXPECT_TRUE(fs::exists(p)) << p;
    }

    ASSERT_TRUE(platform::terminate(*recorder));
    auto taken = take_up_unreturned_recording(dir.path(), system);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->file, recorded.state);
    EXPECT_FALSE(fs::exists(recorded.output));
    EXPECT_TRUE(fs::exists(l.output)) << "its writer still runs";
}

TEST(FileHolderChild, Holds) { test_support::hold_files_until_killed(); }

}  // namespace
}  // namespace qrv_main
