// The roles as the built program runs them, without a display: every report goes to stderr
// only, and the exit code tells a normal end from a reported failure.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/recording/persisted_state.hpp"
#include "launcher.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

// One program run: its arguments, the exact exit code it must end with, and a piece of text its
// log must contain.
struct EntryCase {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    // Looked for as a substring, so a row can stop at "glfwInit: " and leave the reason that
    // follows open.
    const char* stderr_text;
};

TEST(Entry, RolesWithoutADisplay) {
    test_support::TempDir home;
    // The overlay ends at once when its done flag is already there.
    std::ofstream(home / "done.flag").put('\n');
    // The exit codes tell the outcomes apart: 2 for a missing flag, 1 for a state that cannot be
    // read or a GUI that cannot start, 0 for the overlay that finds its done flag.
    const std::vector<EntryCase> cases = {
        {"recorder", {"--record-then-resume", "/nonexistent/state.json"}, 1,
         "Quorvalen recording error:\nload state: read /nonexistent/state.json: "},
        {"overlay without its flags", {"--overlay", "--region", "1,2,3,4"}, 2, "[overlay] missing --stop-flag\n"},
        {"overlay with its flags",
         {"--overlay", "--region", "1,2,3,4", "--stop-flag", (home / "stop.flag").string(), "--done-flag",
          (home / "done.flag").string()},
         0, ""},
        {"GUI without a display", {"--open-case-id", "abc", "--locked"}, 1, "Quorvalen error:\nglfwInit: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A log for each row, so that text from an earlier run cannot satisfy a later search.
        const auto log = home / (std::string(c.name) + ".log");
        // Both display variables have to go: with either one left, GLFW could still find a display
        // and the last row would not fail in glfwInit.
        const pid_t pid = test_launch::start(c.args,
                                             {{"DISPLAY", std::nullopt},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"XDG_CONFIG_HOME", (home / "config").string()},
                                              {"XDG_DATA_HOME", (home / "data").string()},
                                              {"XDG_CACHE_HOME", (home / "cache").string()}},
                                             log);
        ASSERT_GT(pid, 0);
        const auto code = test_launch::wait_exit(pid, 20s);
        // Must come before the dereference below, as an empty optional holds no code. A failed
        // ASSERT leaves the whole test, so the remaining rows do not run.
        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, c.exit_code);
        EXPECT_NE(test_launch::read_text(log).find(c.stderr_text), std::string::npos) << test_launch::read_text(log);
    }
}

// "--restore-state": the state file must load and its recording files must lie in the
// program's own recording folder before the GUI starts (which then fails for want of a
// display, past the restore checks).
TEST(Entry, RestoreStateIsCheckedBeforeTheGui) {
    test_support::TempDir home;
    std::filesystem::create_directories(home / "runtime");
    // owner_all is mode 0700, which the XDG base directory specification requires of a runtime
    // folder; create_directories alone leaves the mode to the umask.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    // Only a path, never created here: the good state passes although its recording does not
    // exist, so what counts is where the output lies.
    const auto recordings = home / "runtime" / "quorvalen";

    // Saves a state under `home` and returns its path. It uses EXPECT because ASSERT returns no
    // value and would not compile in a lambda that returns a string.
    auto write_state = [&](const std::string& name, const std::filesystem::path& output) {
        app::PersistedState s;
        s.drawing_state = elements::DrawingState::empty();
        s.recording_params.output_path = output;
        const auto path = home / name;
        EXPECT_TRUE(s.to_json(path).has_value());
        return path.string();
    };
    // Without an exit code, since each row ends with 1; the heading shows whether the restore
    // checks or the GUI start failed.
    struct Case {
        const char* name;
        std::string state_path;
        const char* stderr_text;
    };
    const std::vector<Case> cases = {
        {"missing file", (home / "none.json").string(), "Quorvalen restore error:\n"},
        {"output elsewhere", write_state("elsewhere.json", "/etc/quorvalen-recording-1.mp4"),
         "Quorvalen restore error:\nrecording output /etc/quorvalen-recording-1.mp4 is outside"},
        {"good state", write_state("good.json", recordings / "quorvalen-recording-1.mp4"),
         "Quorvalen error:\nglfwInit: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = home / (std::string(c.name) + ".log");
        const pid_t pid = test_launch::start({"--restore-state", c.state_path, "--open-case-id", "x"},
                                             {{"DISPLAY", std::nullopt},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                              {"XDG_CONFIG_HOME", (home / "config").string()},
                                              {"XDG_DATA_HOME", (home / "data").string()},
                                              {"XDG_CACHE_HOME", (home / "cache").string()}},
                                             log);
        ASSERT_GT(pid, 0);
        // An empty optional compares unequal to 1, so a run that gives no exit code fails here
        // without a dereference, and its log is still checked.
        EXPECT_EQ(test_launch::wait_exit(pid, 20s), 1);
        EXPECT_NE(test_launch::read_text(log).find(c.stderr_text), std::string::npos) << test_launch::read_text(log);
    }
}

}  // namespace
