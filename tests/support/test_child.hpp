#pragma once
// A test of this same program run as a process of its own: the program is started again from
// /proc/self/exe with only that test selected and a few variables added to the inherited
// environment, which tell the child test what to do (without them it skips). A fresh program,
// unlike a fork() of the test process, starts with one thread: no lock that another thread held
// at the fork (the logger's, the allocator's of a sanitizer, sqlite's) can be left taken for
// ever, and descriptors opened close-on-exec stay behind. The child is killed when the object
// goes while it still runs, so a failed assertion leaves no process behind.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/deadline.hpp"
#include "util/result.hpp"

namespace test_support {

using ChildVariables = std::vector<std::pair<std::string, std::string>>;

class TestChild {
public:
    // Starts the test `test` ("Suite.Name") of this program with `variables` set.
    TestChild(const std::string& test, ChildVariables variables) {
        auto exe = platform::current_exe();
        if (!exe) {
            started_ = std::unexpected(exe.error());
            return;
        }
        platform::SpawnOptions options;
        options.argv = {exe->string(), "--gtest_filter=" + test};
        options.env_overrides = std::move(variables);
        auto child = platform::spawn(options);
        if (!child) {
            started_ = std::unexpected(child.error());
            return;
        }
        process_ = std::move(*child);
    }
    ~TestChild() {
        if (started_) (void)platform::terminate(process_);
    }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    // Empty once the child runs; else why it could not be started.
    [[nodiscard]] const util::Status& started() const { return started_; }
    [[nodiscard]] bool running() { return started_ && platform::is_running(process_); }

    // Waits at most `limit` for the child to end and returns how it ended; a child still
    // running then is killed and the wait fails.
    [[nodiscard]] util::Result<platform::ExitStatus> wait(std::chrono::milliseconds limit = kPatience) {
        if (!started_) return std::unexpected(started_.error());
        auto ended = platform::wait_for(process_, limit);
        if (!ended) return std::unexpected(ended.error());
        if (!*ended) {
            (void)platform::terminate(process_);
            return util::fail("the child test did not end within {} ms", limit.count());
        }
        return platform::reap(process_);
    }

    // Kills the child (SIGKILL) if it still runs and returns how it ended.
    [[nodiscard]] util::Result<platform::ExitStatus> kill() {
        if (!started_) return std::unexpected(started_.error());
        if (auto st = platform::terminate(process_); !st) return std::unexpected(st.error());
        return platform::reap(process_);
    }

private:
    util::Status started_;
    platform::ProcessHandle process_;
};

}  // namespace test_support
