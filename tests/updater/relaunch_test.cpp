// The hand-over to an installed program: the replaced program stays beside the new one until
// the new one has started, and comes back when the new one does not start.
#include "updater/relaunch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <string>

#include "support/temp_dir.hpp"
#include "updater/update_install.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const std::string kOldProgram = "#!/bin/sh\nexit 0\n";
// Starting means removing the kept previous program, as the real program does once its window
// shows.
const std::string kStartingProgram = "#!/bin/sh\nrm -f \"$0.previous\"\n";

class Relaunch : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(exe_, std::ios::binary) << kOldProgram;
        fs::permissions(exe_, fs::perms::owner_all);
    }
    void install(const std::string& program) { ASSERT_TRUE(updater::replace_executable(exe_, bytes_of(program))); }

    test_support::TempDir dir_;
    fs::path exe_ = dir_ / "quorvalen";
};

TEST_F(Relaunch, AStartedProgramStaysAndTheKeptOneIsGone) {
    install(kStartingProgram);
    const auto started = updater::start_new_program(exe_, {exe_.string(), "--after-update"});
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(read_all(exe_), kStartingProgram);
    EXPECT_FALSE(fs::exists(updater::previous_executable(exe_)));
}

TEST_F(Relaunch, AProgramThatDoesNotStartIsReplacedByThePreviousOne) {
    struct Case {
        const char* name;
        std::string program;
        fs::perms perms;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ends at once", "#!/bin/sh\nexit 3\n", fs::perms::owner_all, "exit code 3 before it started"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", fs::perms::owner_all, "signal 9 before it started"},
        {"cannot be started", kStartingProgram, fs::perms::owner_read | fs::perms::owner_write, "start: "},
        {"never starts", "#!/bin/sh\nexec sleep 30\n", fs::perms::owner_all, "did not start within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        install(c.program);
        fs::permissions(exe_, c.perms);
        const auto started =
            updater::start_new_program(exe_, {exe_.string(), "--after-update"}, {.poll = 20ms, .limit = 500ms});
        ASSERT_FALSE(started);
        EXPECT_NE(started.error().find(c.expected), std::string::npos) << started.error();
        EXPECT_EQ(read_all(exe_), kOldProgram);
        EXPECT_EQ(fs::status(exe_).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(updater::previous_executable(exe_)));
    }
}

// At start the program removes what updates left beside it: the kept previous program and the
// temporary files of writers that were killed; a temporary of a writer that still runs stays.
TEST_F(Relaunch, TidyRemovesTheKeptProgramAndDeadWritersTemporaries) {
    install(kStartingProgram);
    const fs::path dead = dir_ / "quorvalen.2147483646.0.tmp";
    const fs::path live = dir_ / ("quorvalen." + std::to_string(::getpid()) + ".0.tmp");
    std::ofstream(dead) << "x";
    std::ofstream(live) << "x";
    EXPECT_EQ(updater::tidy_beside_executable(exe_), 2u);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(updater::previous_executable(exe_)));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(read_all(exe_), kStartingProgram);
    EXPECT_FALSE(updater::restore_previous_executable(exe_)) << "nothing kept any more";
}

}  // namespace
