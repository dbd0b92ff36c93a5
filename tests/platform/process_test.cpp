/*
 * Starts real programs through platform::spawn and follows them to their end with wait_for, reap
 * and is_running. The cases cover what the child receives (arguments and environment), which
 * starts are refused, how a parent and a mere observer see the same process end, and how
 * executable paths are found. Children that would sleep for 30 seconds are killed by the test
 * itself.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Spawns and reaps in one step. A failure is recorded and a default ExitStatus returned, so the
// caller's own checks still run.
platform::ExitStatus run(platform::SpawnOptions opts) {
    auto child = platform::spawn(opts);
    EXPECT_TRUE(child.has_value()) << child.error();
    if (!child) return {};
    auto status = platform::reap(*child);
    EXPECT_TRUE(status.has_value()) << status.error();
    return status.value_or(platform::ExitStatus{});
}

TEST(Process, ExitCodeIsReported) {
    // The first inner list is the program with its arguments, the second the environment
    // overrides.
    auto st = run({{"/bin/sh", "-c", "exit 3"}, {}});
    EXPECT_TRUE(st.exited_normally());
    EXPECT_EQ(st.code, 3);
}

TEST(Process, EachArgumentArrivesAsOneElementUninterpreted) {
    test_support::TempDir dir;
    const fs::path out = dir / "args.txt";
    // The child script prints its argument count and each argument on its own line.
    auto st = run({{"/bin/sh", "-c", "printf '%s\\n' \"$#\" \"$@\" > \"$0\"", out.string(),
                    "two words", "it's \"quoted\" $HOME; `id` | x", ""},
                   {}});
    EXPECT_EQ(st.code, 0);
    // With sh -c the first operand after the script becomes $0, here the output path, and is not
    // counted. That leaves three arguments; the last is empty and gives the blank line at the end.
    EXPECT_EQ(slurp(out), "3\ntwo words\nit's \"quoted\" $HOME; `id` | x\n\n");
}

TEST(Process, EnvironmentOverridesReplaceAndAdd) {
    test_support::TempDir dir;
    const fs::path out = dir / "env.txt";
    test_support::EnvGuard env;
    env.set("QRV_TEST_REPLACED", "old");
    auto st = run({{"/bin/sh", "-c",
                    "printf '%s|%s|%s' \"$QRV_TEST_REPLACED\" \"$QRV_TEST_ADDED\" "
                    "\"$(env | grep -c '^QRV_TEST_REPLACED=')\" > \"$0\"",
                    out.string()},
                   {{"QRV_TEST_REPLACED", "new"}, {"QRV_TEST_ADDED", "a b"}}});
    EXPECT_EQ(st.code, 0);
    // The last field counts the entries for the replaced name: 1 means the old value was replaced,
    // not kept beside the new one.
    EXPECT_EQ(slurp(out), "new|a b|1");
}

TEST(Process, SpawnErrors) {
    auto missing = platform::spawn({{"/nonexistent/program", "x"}, {}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("/nonexistent/program"), std::string::npos);
    // An empty argument list names no program to run.
    EXPECT_FALSE(platform::spawn({{}, {}}).has_value());
    // A name holding '=' cannot be passed on: A=B with value c would read as A with value B=c.
    EXPECT_FALSE(platform::spawn({{"/bin/true"}, {{"A=B", "c"}}}).has_value());
}

TEST(Process, WaitTimesOutThenSeesTheEnd) {
    auto child = platform::spawn({{"/bin/sleep", "30"}, {}});
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_GE(child->pidfd(), 0) << "pidfd_open is available on this kernel";

    const auto start = std::chrono::steady_clock::now();
    auto ended = platform::wait_for(*child, 100ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ended.has_value()) << ended.error();
    // A timeout is a value of false, not an error; true means the process has ended.
    EXPECT_FALSE(*ended);
    EXPECT_GE(waited, 100ms);
    // Well under the 30 second sleep, so the call returned because of its timeout.
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(platform::is_running(*child));

    // A second handle on the same process, as a process that is not its parent would hold.
    auto watcher = platform::open_process(child->pid());
    ASSERT_TRUE(watcher.has_value()) << watcher.error();
    EXPECT_FALSE(watcher->is_child());
    EXPECT_TRUE(platform::is_running(*watcher));

    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    // Nobody has reaped the child yet, so it is still a zombie with its pid in place. The watcher
    // must notice that it ended, not wait for the pid to vanish.
    ended = platform::wait_for(*watcher, 10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(platform::reap(*watcher).has_value()) << "only the parent reaps";

    // Added to the current time, the largest duration would overflow a nanosecond clock, so it has
    // to work as a wait without a deadline.
    ended = platform::wait_for(*child, std::chrono::milliseconds::max());
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(*ended);
    // Waiting on the parent's handle also collects the status; no separate reap is called here.
    ASSERT_TRUE(child->exit_status().has_value());
    EXPECT_EQ(child->exit_status()->signal, SIGKILL);
    EXPECT_FALSE(platform::is_running(*child));
}

// A child nobody waits for (another window of the program) is reaped when it ends: it does not
// stay a zombie until this process ends.
TEST(Process, AnUnattendedChildLeavesNoZombieWhenItEnds) {
    auto pid = platform::spawn_unattended({{"/bin/true"}, {}});
    ASSERT_TRUE(pid.has_value()) << pid.error();
    const fs::path stat = "/proc/" + std::to_string(*pid) + "/stat";
    // A zombie keeps its /proc entry until it is reaped, so the entry's disappearance proves the
    // reaping and not just the exit.
    EXPECT_TRUE(test_support::wait_until([&] { return !fs::exists(stat); })) << "state " << slurp(stat);
    EXPECT_FALSE(platform::spawn_unattended({{"/nonexistent/program"}, {}}).has_value());
}

TEST(Process, OpenProcessOfAMissingPidFails) {
    auto child = platform::spawn({{"/bin/true"}, {}});
    ASSERT_TRUE(child.has_value());
    const pid_t pid = child->pid();
    ASSERT_TRUE(platform::reap(*child).has_value());
    // The reaped pid is free again (reuse within this instant is not a concern here).
    EXPECT_FALSE(platform::open_process(pid).has_value());
    // Pid 0 names no process, so it is refused as well.
    EXPECT_FALSE(platform::open_process(0).has_value());
}

TEST(Process, ExecutablePathSurvivesReplacementOfTheFile) {
    test_support::TempDir dir;
    const fs::path prog = dir / "prog";
    // A private copy, so that the running file can be replaced without touching the system's own.
    fs::copy_file("/bin/sleep", prog);
    fs::permissions(prog, fs::perms::owner_all);
    auto child = platform::spawn({{prog.string(), "30"}, {}});
    ASSERT_TRUE(child.has_value()) << child.error();
    // What a self-update does: a new file renamed over the running one.
    fs::copy_file("/bin/sleep", dir / "prog.new");
    fs::rename(dir / "prog.new", prog);

    // Once its file is replaced, the kernel shows this link with " (deleted)" after the path. The
    // result must be the plain path, where the new file now is.
    auto path = platform::exe_path_from_link("/proc/" + std::to_string(child->pid()) + "/exe");
    ::kill(child->pid(), SIGKILL);
    (void)platform::reap(*child);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, prog);

    auto self = platform::current_exe();
    ASSERT_TRUE(self.has_value()) << self.error();
    // This is the file name of the test program, so renaming that build target means changing it
    // here.
    EXPECT_EQ(self->filename(), "test_platform_unit");
}

}  // namespace
