#pragma once
// A private X server for GUI tests: each test process starts its own Xvfb (1920 × 1080 × 24)
// and points DISPLAY at it, so that tests running in parallel never see each other's windows
// on a shared screen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace test_support {
namespace private_display_detail {

inline pid_t g_server = -1;

// Waits a bounded time, so that the test process's exit never hangs on its server: the
// terminate signal is sent again each second, and a server still there after ten is killed.
inline void stop_server() {
    if (g_server <= 0) return;
    for (int tenth = 0; tenth < 100; ++tenth) {
        if (tenth % 10 == 0) kill(g_server, SIGTERM);
        if (waitpid(g_server, nullptr, WNOHANG) != 0) {
            g_server = -1;
            return;
        }
        usleep(100'000);
    }
    kill(g_server, SIGKILL);
    waitpid(g_server, nullptr, 0);
    g_server = -1;
}

inline bool start_server() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // Xvfb picks a free display number itself and writes it to the given descriptor once it
    // accepts connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: without it the server resets whenever its last client disconnects, and a test
    // that connects again at that moment is refused.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    g_server = pid;
    std::atexit(stop_server);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 10'000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop_server();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace private_display_detail

// Starts the server on first use (stopped when the process exits). Returns false when no
// Xvfb could be started; DISPLAY is then left as it was.
inline bool use_private_display() {
    static const bool started = private_display_detail::start_server();
    return started;
}

}  // namespace test_support
