// Cold start of the program to its first painted frame under an X server with Mesa's software
// rasteriser: the time from starting the process until its main window is mapped and the
// program has logged that it presented its first frame (the line is flushed right after the
// buffer swap). Five runs, each a new process with fresh user folders; prints every run and
// the median. Uses $DISPLAY, or a private Xvfb when it is unset.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_display.hpp"
#include "tests/support/x11_probe.hpp"  // after the other headers: Xlib's macros

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRuns = 5;

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// True once the program's log holds the first-frame line.
bool first_frame_logged(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("first frame presented") != std::string::npos) return true;
    }
    return false;
}

// The mapped top-level window of `pid`, or 0.
unsigned long find_window(test_x11::Probe& probe, pid_t pid) {
    for (const auto& w : probe.windows()) {
        if (w.pid == pid) return w.id;
    }
    return 0;
}

}  // namespace

int main() {
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "quorvalen";
    if (std::getenv("DISPLAY") == nullptr) (void)test_support::use_private_display();
    test_x11::Probe probe;
    if (!probe.connected()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }

    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path home = fs::temp_directory_path() / ("qrv-bench-start-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        const auto t0 = Clock::now();
        const pid_t pid = spawn({program.string(), "--debug"},
                                {"LIBGL_ALWAYS_SOFTWARE=1", "XDG_CONFIG_HOME=" + (home / "c").string(),
                                 "XDG_DATA_HOME=" + (home / "d").string(), "XDG_CACHE_HOME=" + (home / "k").string()});
        unsigned long w = 0;
        bool ok = false;
        while (Clock::now() - t0 < 30s) {
            if (w == 0) w = find_window(probe, pid);
            if (w != 0 && first_frame_logged(home / "c" / "Quorvalen" / "config" / "debug.log")) {
                ok = true;
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (w != 0) probe.request_close(w);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        fs::remove_all(home);
        if (!ok) {
            std::fprintf(stderr, "run %d: no painted window within 30 s\n", run + 1);
            continue;
        }
        ms.push_back(elapsed);
        std::printf("run %d: %.1f ms\n", run + 1, elapsed);
    }
    if (ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    std::printf("cold start to first painted frame (llvmpipe, median of %zu): %.1f ms\n", ms.size(), ms[ms.size() / 2]);
    return 0;
}
