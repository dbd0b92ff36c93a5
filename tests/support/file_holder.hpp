#pragma once
// Another process that holds files as a running recorder holds its state and output: a shared
// FileInUse lock on each, until it is killed. The process is this test program again
// (TestChild) running the child test that calls `hold_files_until_killed`; a test program that
// uses FileHolder declares it once:
//     TEST(FileHolderChild, Holds) { test_support::hold_files_until_killed(); }

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/recording_leftovers.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "support/test_child.hpp"

namespace test_support {

// The files to hold, one path a line.
inline constexpr const char* kHeldFilesVariable = "QRV_TEST_HELD_FILES";
// Created by the holder once it holds every file.
inline constexpr const char* kHolderReadyVariable = "QRV_TEST_HOLDER_READY";

// The holder process's side: locks the files, says so, and waits to be killed. Should the test
// process be gone, or the run limit pass, it ends by itself.
inline void hold_files_until_killed() {
    const char* files = std::getenv(kHeldFilesVariable);
    const char* ready = std::getenv(kHolderReadyVariable);
    if (files == nullptr || ready == nullptr) GTEST_SKIP() << "runs only as the holder process of FileHolder";
    std::vector<recording::FileInUse> held;
    std::istringstream lines(files);
    for (std::string path; std::getline(lines, path);) {
        held.emplace_back(path);
        ASSERT_TRUE(held.back().held()) << path;
    }
    std::ofstream(ready).flush();
    const pid_t parent = ::getppid();
    (void)wait_until([&] { return ::getppid() != parent; }, kRunLimit);
}

// The test's side: the holder runs from construction, holding every file, until release() or
// the end of the object.
class FileHolder {
public:
    explicit FileHolder(const std::vector<std::filesystem::path>& files)
        : child_("FileHolderChild.Holds", {{kHeldFilesVariable, lines(files)}, {kHolderReadyVariable, ready_file()}}) {
        (void)wait_until([&] { return std::filesystem::exists(ready_file()) || !child_.running(); });
    }

    // True when the holder holds every file.
    [[nodiscard]] bool holding() { return child_.running() && std::filesystem::exists(ready_file()); }
    // Why the holder could not be started; empty when it could.
    [[nodiscard]] std::string start_error() const { return child_.started() ? "" : child_.started().error(); }

    // Kills the holder: its locks are gone once this returns.
    void release() { (void)child_.kill(); }

private:
    static std::string lines(const std::vector<std::filesystem::path>& files) {
        std::string out;
        for (const auto& f : files) out += f.string() + "\n";
        return out;
    }
    [[nodiscard]] std::string ready_file() const { return (dir_ / "ready").string(); }

    TempDir dir_;
    TestChild child_;
};

}  // namespace test_support
