#pragma once
// Starting and watching processes. A child is started from an argv array with posix_spawn,
// never through a shell, so an argument with spaces or quotes reaches it as one element. Each
// handle carries a pidfd where the kernel offers one, which lets a wait sleep in poll() and
// keeps the pid from being confused with a recycled one.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace platform {

struct SpawnOptions {
    // argv[0] is the program: a path, or a bare name looked up in this process's PATH.
    std::vector<std::string> argv;
    // Variables set in the child on top of the inherited environment.
    std::vector<std::pair<std::string, std::string>> env_overrides;
    // When set, the child's standard output goes to this descriptor (a pipe's write end, for a
    // caller that reads what the child prints); else it is inherited.
    int stdout_fd = -1;
};

struct ExitStatus {
    int code = 0;    // exit code when the process exited normally
    int signal = 0;  // the signal that ended it, else 0
    [[nodiscard]] bool exited_normally() const { return signal == 0; }
};

// A started child, or a process opened by pid to wait on. Only a child can be reaped and has
// an exit status; for other processes only "has ended" is known.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    // A child not yet reaped gets a non-blocking reap attempt; a running child is left running.
    ~ProcessHandle();

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] int pidfd() const { return pidfd_.get(); }
    [[nodiscard]] bool is_child() const { return child_; }
    // Known once a child has been reaped.
    [[nodiscard]] const std::optional<ExitStatus>& exit_status() const { return status_; }

private:
    friend util::Result<ProcessHandle> spawn(const SpawnOptions&);
    friend util::Result<ProcessHandle> open_process(pid_t);
    friend util::Result<bool> wait_for(ProcessHandle&, std::chrono::milliseconds);
    friend bool is_running(ProcessHandle&);
    friend util::Result<ExitStatus> reap(ProcessHandle&);
    friend util::Status terminate(ProcessHandle&);

    void try_reap_now();

    pid_t pid_ = -1;
    util::UniqueFd pidfd_;
    bool child_ = false;
    bool ended_ = false;
    std::optional<ExitStatus> status_;
};

[[nodiscard]] util::Result<ProcessHandle> spawn(const SpawnOptions& options);

// Starts a child that runs on its own (another window of the program): nobody waits for it, so
// a thread "child-reaper" reaps it when it ends, and an ended child never lingers as a zombie
// while this process runs. Its pid, for logs and tests.
[[nodiscard]] util::Result<pid_t> spawn_unattended(const SpawnOptions& options);

// Opens a process that is not our child (a parent, a peer) to wait for its end.
[[nodiscard]] util::Result<ProcessHandle> open_process(pid_t pid);

// Waits up to `timeout` for the process to end; true when it has ended (a child is reaped).
[[nodiscard]] util::Result<bool> wait_for(ProcessHandle& process, std::chrono::milliseconds timeout);

// Without waiting: false once the process has ended (a child is reaped then).
[[nodiscard]] bool is_running(ProcessHandle& process);

// Waits without a time limit for a child to end and reaps it.
[[nodiscard]] util::Result<ExitStatus> reap(ProcessHandle& process);

// Ends a child that is still running (SIGKILL) and reaps it. Only a child: its pid cannot have
// been recycled before it is reaped.
[[nodiscard]] util::Status terminate(ProcessHandle& process);

// A running process as its command line shows it: the arguments, and a path that stands for its
// working folder (relative arguments are counted from there).
struct ProcessCommand {
    std::vector<std::string> args;
    std::filesystem::path cwd;
};
// Every running process but this one whose command line this user may read.
[[nodiscard]] std::vector<ProcessCommand> other_process_commands();

// The path of the running executable, from /proc/self/exe.
[[nodiscard]] util::Result<std::filesystem::path> current_exe();
// The executable path a /proc/<pid>/exe link names, without the " (deleted)" mark that the
// kernel adds once the file was replaced (as a self-update does before relaunching).
[[nodiscard]] util::Result<std::filesystem::path> exe_path_from_link(const std::filesystem::path& link);

}  // namespace platform
