/*
 * Launches a program with posix_spawn under an edited copy of the caller's environment, polls for
 * its end, and reads facts about processes out of /proc. The pid from start() goes to wait_exit(),
 * parent_of() or proc_list(); the last two parse what read_text() returns, so a vanished process
 * shows up as empty text, not as an error.
 */
#include "launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_launch {

std::filesystem::path program() { return std::filesystem::path(QRV_BINARY_DIR) / "quorvalen"; }

pid_t start(const std::vector<std::string>& args, const std::vector<EnvChange>& env,
            const std::filesystem::path& log) {
    std::vector<std::string> argv_s = {program().string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // An entry without '=' counts whole as the name. Inherited entries named in `env` are
        // dropped here, so a replacement never stands beside the old value.
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& [n, v] : env) changed = changed || n == name;
        if (!changed) env_s.push_back(entry);
    }
    for (const auto& [n, v] : env) {
        if (v) env_s.push_back(n + "=" + *v);
    }
    // These point into the strings' own buffers: argv_s and env_s must not change or go away
    // before the spawn.
    std::vector<char*> argv, envp;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Runs after the open, so both streams share one file description and its offset.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Polls every 20 ms, at least once even with a zero timeout. `pid` must name one child: -1,
// start()'s failure value, means any child to waitpid. Death by signal 9 gives 137.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        }
        if (r < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t parent_of(pid_t pid) {
    const std::string stat = read_text(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so read after the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // For "12 (a) b) S 7" this leaves " S 7", giving 7.
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    return static_cast<pid_t>(ppid);
}

std::vector<std::string> proc_list(pid_t pid, const char* file) {
    const std::string raw = read_text(std::filesystem::path("/proc") / std::to_string(pid) / file);
    std::vector<std::string> out;
    std::string cur;
    for (char c : raw) {
        if (c == '\0') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last item that has no closing NUL.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace test_launch
