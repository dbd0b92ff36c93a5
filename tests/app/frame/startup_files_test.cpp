/*
 * Checks how files left in a folder by ended processes are recognised and removed. A process id is
 * read from the file name, compared with the caller's own id and looked up among the running
 * processes. The removal test replaces that lookup with a fixed set, while the last test asks the
 * real system.
 */
#include "app/frame/startup_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/temp_dir.hpp"

namespace app {
namespace {

TEST(StartupFiles, OwnerPidOfLeftoverNames) {
    struct Case {
        const char* name;
        std::optional<uint32_t> pid;
    };
    // The number ends at the next dash or at the end of the name, and one leading plus is
    // accepted. 4294967295 is the largest uint32_t; one more must give no pid instead of wrapping
    // to 0.
    const Case cases[] = {
        {"quorvalen-pending-clip-123-abc.mp4", 123u},
        {"quorvalen-pending-clip-+123-x", 123u},
        {"quorvalen-mp-plain-4294967295-x", 4294967295u},
        {"quorvalen-mp-plain-77", 77u},
        {"quorvalen-mp-plain-4294967296-x", std::nullopt},
        {"quorvalen-mp-plain--5-x", std::nullopt},
        {"quorvalen-mp-plain-12a-x", std::nullopt},
        {"quorvalen-pending-clip-", std::nullopt},
        {"quorvalen-pending-clip-+-x", std::nullopt},
        {"quorvalen-state-123.json", std::nullopt},
        {"other-123-x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leftover_owner_pid(c.name), c.pid);
    }
}

TEST(StartupFiles, RemovesOnlyLeftoversOfEndedProcesses) {
    test_support::TempDir dir;
    const uint32_t own = 500;
    const std::set<uint32_t> running = {600};
    // Only 123 and 124 may go. The lookup knows just 600 as running, so the file of 500 stays
    // solely because that is the caller's own pid.
    for (const char* name : {"quorvalen-pending-clip-123-a.mp4", "quorvalen-mp-plain-124-b", "quorvalen-pending-clip-500-c",
                             "quorvalen-mp-plain-600-d", "quorvalen-state-1.json", "quorvalen-mp-plain-x-e"}) {
        std::ofstream(dir / name) << "x";
    }
    // No process 125 runs either, so this entry stays only because it is a directory.
    std::filesystem::create_directory(dir / "quorvalen-mp-plain-125-folder");
    const size_t removed =
        remove_leftovers_of_dead_processes(dir.path(), own, [&](uint32_t pid) { return running.contains(pid); });
    EXPECT_EQ(removed, 2u);
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"quorvalen-pending-clip-500-c", "quorvalen-mp-plain-600-d",
                                           "quorvalen-state-1.json", "quorvalen-mp-plain-x-e",
                                           "quorvalen-mp-plain-125-folder"}));
    EXPECT_EQ(remove_leftovers_of_dead_processes(dir / "absent", own), 0u);
}

TEST(StartupFiles, ProcessAliveSeesThisProcessAndNotAnEndedOne) {
    EXPECT_TRUE(process_alive(static_cast<uint32_t>(::getpid())));
    EXPECT_FALSE(process_alive(0));
    EXPECT_FALSE(process_alive(4294967295u));
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // An ended child keeps its pid as a zombie until it is waited for, so the check below must
    // come after waitpid.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(process_alive(static_cast<uint32_t>(child)));
}

}  // namespace
}  // namespace app
