#pragma once
// Test helper: starts the built quorvalen binary with its own environment and collects its
// exit status; becomes the subreaper so that a relaunched grandchild can be waited for too.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_launch {

using EnvChange = std::pair<std::string, std::optional<std::string>>;  // nullopt unsets

// The built program.
[[nodiscard]] std::filesystem::path program();

// Starts the program with `args` after the program path; stdout and stderr go to `log`.
[[nodiscard]] pid_t start(const std::vector<std::string>& args, const std::vector<EnvChange>& env,
                          const std::filesystem::path& log);

// Exit code, or 128 + signal; nullopt when the process has not ended within `timeout`.
[[nodiscard]] std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout);

// Orphaned descendants are re-parented to this process, so waitpid works on them.
void become_subreaper();

// The parent process id from /proc/<pid>/stat; 0 when unknown.
[[nodiscard]] pid_t parent_of(pid_t pid);

[[nodiscard]] std::string read_text(const std::filesystem::path& path);
// NUL-separated /proc files as lists.
[[nodiscard]] std::vector<std::string> proc_list(pid_t pid, const char* file);

}  // namespace test_launch
