// Cold start of the program to its first painted main-window frame under an X server with
// Mesa's software rasteriser: the time from starting the process until its main window is mapped
// and the program has logged that it presented its first frame (the line is flushed right after
// the buffer swap). Three kinds of start run in turn, round after round, so that all of them see
// the same machine: the floor (bench/main_startup_floor.cpp, a window and one frame with nothing
// of the program), the program with fresh user folders (it asks for the interface language), and
// the program with the folders an earlier run left (settings with the language chosen, mirror,
// window layout). Each started process is left running until 8 s after its start, and then its
// CPU time (user + system) and its peak and current resident memory are read from /proc. Prints
// every run and the medians, and each median against the floor's. Every variable the runs need
// is set by the bench itself, replacing an inherited one of the same name. A run that does not
// paint its window in 30 s fails the bench: it prints why and exits non-zero, with no verdict.
// Uses $DISPLAY, or a private Xvfb when it is unset.
//   main_startup_bench [--runs N (default 5)] [--program path (default: the build's quorvalen)]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "tests/support/private_display.hpp"
#include "tests/support/x11_probe.hpp"  // after the other headers: Xlib's macros

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;


// The variable's name: the text before '='.
std::string_view name_of(std::string_view assignment) { return assignment.substr(0, assignment.find('=')); }

// The inherited environment with every variable of `own` set to the bench's value (an inherited
// variable of the same name is dropped: the first of two assignments is the one a program reads).
std::vector<std::string> environment_with(const std::vector<std::string>& own) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view name = name_of(*e);
        if (std::ranges::none_of(own, [&](const std::string& o) { return name_of(o) == name; })) env.emplace_back(*e);
    }
    env.insert(env.end(), own.begin(), own.end());
    return env;
}

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& own_env) {
    std::vector<std::string> env = environment_with(own_env);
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

struct Start {
    bool ok = false;
    std::string failure;  // why the run did not complete
    double ms = 0;
    double cpu_s = 0;     // user + system time in the first 8 s
    double peak_mb = 0;   // peak resident memory in the first 8 s
    double rss_mb = 0;    // resident memory at 8 s
};

constexpr auto kSettle = 8s;

// User + system seconds of a running process, from /proc/<pid>/stat; negative when unreadable.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at the state (field 3); utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A "VmHWM:"-style line of /proc/<pid>/status in MB; negative when missing.
double status_mb(pid_t pid, std::string_view key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;  // kB
    }
    return -1;
}

// Starts `argv` with `env` set, waits for its window and for `log` to tell of the first frame,
// keeps it until 8 s after its start, reads its CPU time and memory, then closes it.
Start time_start(test_x11::Probe& probe, std::vector<std::string> argv, const std::vector<std::string>& env,
                 const fs::path& log) {
    const auto t0 = Clock::now();
    const pid_t pid = spawn(std::move(argv), env);
    unsigned long w = 0;
    Start out;
    if (pid <= 0) out.failure = "could not be started";
    while (pid > 0 && Clock::now() - t0 < 30s) {
        if (w == 0) w = find_window(probe, pid);
        if (w != 0 && first_frame_logged(log)) {
            out.ok = true;
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            out.failure = "exited before its first frame";
            return out;
        }
        std::this_thread::sleep_for(1ms);
    }
    out.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (pid > 0 && !out.ok) out.failure = w == 0 ? "no window within 30 s" : "no first frame logged within 30 s";
    if (out.ok) {
        std::this_thread::sleep_until(t0 + kSettle);
        out.cpu_s = cpu_seconds(pid);
        out.peak_mb = status_mb(pid, "VmHWM:");
        out.rss_mb = status_mb(pid, "VmRSS:");
        if (out.cpu_s < 0 || out.peak_mb < 0 || out.rss_mb < 0) {
            out.ok = false;
            out.failure = "exited before 8 s";
        }
    }
    if (w != 0) probe.request_close(w);
    int status = 0;
    for (int i = 0; i < 500 && pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
    if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return out;
}

std::vector<std::string> folders(const fs::path& home) {
    return {"LIBGL_ALWAYS_SOFTWARE=1", "XDG_CONFIG_HOME=" + (home / "c").string(),
            "XDG_DATA_HOME=" + (home / "d").string(), "XDG_CACHE_HOME=" + (home / "k").string()};
}

// The settings of a user who has chosen the interface language, written into `home`'s folders.
void choose_language(const fs::path& home) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (home / "c").c_str(), 1);
    settings::load_settings();
    settings::update([](settings::Settings& s) {
        s.locale = "en";
        s.ask_language_on_start = false;
    });
    settings::save_settings();
    if (saved) ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "quorvalen";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
    }
    if (std::getenv("DISPLAY") == nullptr) (void)test_support::use_private_display();
    test_x11::Probe probe;
    if (!probe.connected()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const fs::path base = fs::temp_directory_path() / ("qrv-bench-start-" + std::to_string(::getpid()));
    const fs::path existing = base / "existing";
    const auto program_log = [](const fs::path& home) { return home / "c" / "Quorvalen" / "config" / "debug.log"; };
    fs::create_directories(existing);
    // The folders an earlier run leaves behind.
    if (const Start first = time_start(probe, {program.string(), "--debug"}, folders(existing), program_log(existing));
        !first.ok) {
        std::fprintf(stderr, "FAILED: %s: the first start %s\n", program.c_str(), first.failure.c_str());
        fs::remove_all(base);
        return 1;
    }
    choose_language(existing);

    const char* names[3] = {"floor (window + one frame)", "program, fresh folders", "program, existing folders"};
    std::vector<double> ms[3], cpu[3], peak[3], rss[3];
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        for (int kind = 0; kind < 3; ++kind) {
            Start s;
            if (kind == 0) {
                const fs::path log = base / "floor.log";
                fs::remove(log);
                s = time_start(probe, {QRV_STARTUP_FLOOR, log.string()}, {"LIBGL_ALWAYS_SOFTWARE=1"}, log);
            } else if (kind == 1) {
                const fs::path home = base / "fresh";
                fs::remove_all(home);
                fs::create_directories(home);
                s = time_start(probe, {program.string(), "--debug"}, folders(home), program_log(home));
                fs::remove_all(home);
            } else {
                fs::remove(program_log(existing));
                s = time_start(probe, {program.string(), "--debug"}, folders(existing), program_log(existing));
            }
            if (!s.ok) {
                std::fprintf(stderr, "FAILED: run %d, %s: %s\n", run + 1, names[kind], s.failure.c_str());
                ++failures;
                continue;
            }
            ms[kind].push_back(s.ms);
            cpu[kind].push_back(s.cpu_s);
            peak[kind].push_back(s.peak_mb);
            rss[kind].push_back(s.rss_mb);
            std::printf("run %d, %-28s %8.1f ms to first frame, %5.2f s CPU and %6.1f MB peak (%6.1f MB resident) "
                        "in 8 s\n",
                        run + 1, names[kind], s.ms, s.cpu_s, s.peak_mb, s.rss_mb);
        }
    }
    fs::remove_all(base);
    if (failures > 0) {
        std::fprintf(stderr, "FAILED: %d of %d runs did not complete; no figures are valid\n", failures, runs * 3);
        return 1;
    }
    const double floor = median(ms[0]);
    std::printf("cold start (llvmpipe, medians of %d rounds):\n", runs);
    for (int kind = 0; kind < 3; ++kind) {
        std::printf("  %-28s %8.1f ms to first frame (%5.2fx the floor), %5.2f s CPU (floor %5.2f), %6.1f MB peak "
                    "(floor %6.1f), %6.1f MB resident (floor %6.1f)\n",
                    names[kind], median(ms[kind]), median(ms[kind]) / floor, median(cpu[kind]), median(cpu[0]),
                    median(peak[kind]), median(peak[0]), median(rss[kind]), median(rss[0]));
    }
    std::printf("target: first frame within 1.5x the floor: fresh %s, existing %s\n",
                median(ms[1]) < 1.5 * floor ? "met" : "MISSED", median(ms[2]) < 1.5 * floor ? "met" : "MISSED");
    return 0;
}
