// The log file and the process logger. init_logging installs a process-wide logger once, so
// every case that calls it runs in a child process of its own (a death-test fork).

#include "util/logging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <spdlog/spdlog.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "util/log_file.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
// so a missing log shows up as a failed search for text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, std::size_t size, char fill) {
    // The temporary stream is closed at the end of the statement, so the full size is on disk
    // before the next call looks at it. An existing file is overwritten.
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
}

TEST(LogRotation, MovesOnlyAFileLargerThanTheLimit) {
    struct Case { std::size_t size; bool rotated; };
    // The limit is 5 × 1024 × 1024 = 5,242,880 bytes, and a file of exactly that size stays; one
    // byte more moves it.
    const Case cases[] = {{5'242'881, true}, {5'242'880, false}, {0, false}};
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const fs::path log = dir / "debug.log", prev = dir / "debug.prev.log";
        put(log, c.size, 'n');
        put(prev, 10, 'o');
        EXPECT_EQ(util::rotate_log_if_large(log, prev), c.rotated) << c.size;
        if (c.rotated) {
            EXPECT_FALSE(fs::exists(log));
            EXPECT_EQ(fs::file_size(prev), c.size) << "the older previous log is replaced";
        } else {
            EXPECT_EQ(fs::file_size(log), c.size);
            EXPECT_EQ(fs::file_size(prev), 10u);
        }
    }
    test_support::TempDir dir;
    // A log that does not exist is no error: nothing is rotated and no previous log appears.
    EXPECT_FALSE(util::rotate_log_if_large(dir / "missing.log", dir / "prev.log"));
    EXPECT_FALSE(fs::exists(dir / "prev.log"));
}

class InitLogging : public ::testing::Test {
protected:
    // Both variables are cleared first, so settings in the developer's shell cannot change which
    // lines a case expects.
    void SetUp() override {
        env.set(util::kLogFilterVar, std::nullopt);
        env.set(util::kLogStyleVar, std::nullopt);
    }
    // Only builds the path; a test that needs files there beforehand must create the folder
    // itself.
    fs::path folder() const { return root / "Quorvalen" / "config"; }

    test_support::TempDir root;
    test_support::EnvGuard env;
};

TEST_F(InitLogging, RotatesOnceAndWritesTheDefaultFilterToAPrivateFile) {
    fs::create_directories(folder());
    put(folder() / "debug.log", 5'242'881, 'n');
    put(folder() / "debug.prev.log", 3, 'o');
    // The block runs in a child process and must end in std::exit for the exit code to match. The
    // files it writes outlive it, so the parent inspects them afterwards.
    EXPECT_EXIT(
        {
            util::init_logging(folder());
            util::logger("cases::mirror").info("opened\nsecond line");
            util::logger("cases::mirror").debug("debug is below the default");
            util::logger("gpu::core").info("gpu info is below warn");
            util::logger("gpu::core").warn("gpu warning");
            spdlog::info("through the default logger");
            // The log grows past the limit, then a second start in this process: no second
            // rotation may move the file the installed logger writes to.
            std::ofstream(folder() / "debug.log", std::ios::app) << std::string(5'242'881, 'g');
            util::init_logging(folder());
            util::logger("cases").error("after the second call");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    // Still the size of the first log, all `n`. A second rotation would have put the file filled
    // with `g` here instead.
    EXPECT_EQ(fs::file_size(folder() / "debug.prev.log"), 5'242'881u);
    struct stat st {};
    ASSERT_EQ(::stat((folder() / "debug.log").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string log = slurp(folder() / "debug.log");
    const std::string ts = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z )";
    EXPECT_THAT(log, ContainsRegex(ts + R"(INFO  cases::mirror\] opened
    second line
)"));
    EXPECT_THAT(log, ContainsRegex(ts + R"(WARN  gpu::core\] gpu warning
)"));
    EXPECT_THAT(log, ContainsRegex(ts + R"(INFO  quorvalen\] through the default logger
)"));
    // The run of `g` directly before the timestamp shows that the logger still appends to the same
    // file after the second start, and `$` requires this line to be the last.
    EXPECT_THAT(log, ContainsRegex(R"(g+)" + ts + R"(ERROR cases\] after the second call
$)"));
    // Both messages that the default filter must drop contain this word, so one search covers
    // them.
    EXPECT_THAT(log, Not(HasSubstr("below")));
    EXPECT_THAT(log, Not(HasSubstr("\x1b[")));
}

TEST_F(InitLogging, OverrideAndColourStyleVariables) {
    struct Case { const char* filter; const char* style; bool gpu_debug; bool colour; };
    // `ALWAYS` is not the exact word, so the style stays automatic and a file gets no colour,
    // while `always` colours even a file. The filter `debug` lets the gpu line through because it
    // replaces the default filter and its gpu limit.
    const Case cases[] = {
        {"debug", "ALWAYS", true, false},
        {"info,gpu=debug", "always", true, true},
        {"warn", "never", false, false},
    };
    for (const auto& c : cases) {
        // Hides the fixture's folder of the same name, so each case starts without a log left by
        // the one before.
        test_support::TempDir root;
        // Set in the parent before the child starts, since the child inherits the environment as
        // it is at the fork.
        env.set(util::kLogFilterVar, c.filter);
        env.set(util::kLogStyleVar, c.style);
        EXPECT_EXIT(
            {
                util::init_logging(root.path());
                util::logger("gpu::backend").debug("gpu debug");
                util::logger("app").warn("app warning");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = slurp(root / "debug.log");
        EXPECT_EQ(log.find("gpu debug") != std::string::npos, c.gpu_debug) << c.filter;
        EXPECT_THAT(log, HasSubstr("app warning"));
        EXPECT_EQ(log.find("\x1b[33mWARN \x1b[0m") != std::string::npos, c.colour) << c.style;
    }
}

TEST_F(InitLogging, FallsBackToStderrWhenTheFolderCannotBeUsed) {
    // A file where a folder must be created: nothing under it can be made.
    std::ofstream(root / "blocker") << "x";
    // Timestamps on stderr stop at whole seconds, unlike those in the log file, which carry
    // milliseconds.
    const std::string seconds = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z )";
    struct Case { util::Result<fs::path> folder; std::optional<std::string> filter; bool warn_shown; };
    // Without a filter variable only errors reach stderr, so the warning must be absent; the
    // filter `warn` brings it back.
    const Case cases[] = {
        {root / "blocker" / "Quorvalen", std::nullopt, false},
        {util::fail("no configuration folder"), std::nullopt, false},  // the caller found none
        {root / "blocker" / "Quorvalen", "warn", true},
    };
    for (const auto& c : cases) {
        env.set(util::kLogFilterVar, c.filter);
        // The two branches build matchers of different types, so one is converted by name to give
        // the conditional a common type.
        const ::testing::Matcher<const std::string&> warning =
            c.warn_shown ? ::testing::Matcher<const std::string&>(
                               ContainsRegex(seconds + R"(WARN  app\] a warning)"))
                         : Not(HasSubstr("a warning"));
        EXPECT_EXIT(
            {
                util::init_logging(c.folder);
                util::logger("app").warn("a warning");
                util::logger("app").error("an error");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0),
            AllOf(ContainsRegex(seconds + R"(ERROR app\] an error)"), warning));
    }
    EXPECT_FALSE(fs::exists(root / "blocker" / "Quorvalen"));
}

}  // namespace
