// Records 10 s of a 1280×720 region at 30 fps with the recorder's software path, then the same
// region with `ffmpeg -f x11grab … -c:v libx264` at matching settings (veryfast, zerolatency,
// High profile, no B-frames, NV12, 1.5 Mbit/s), and prints CPU seconds per recorded second
// for both, their ratio and the dropped frames. The region shows an oscilloscope-like scene
// (grid and a scrolling trace) repainted 60 times a second by a child process.
//
// Uses DISPLAY when set; otherwise starts its own Xvfb (1920×1080×24).
//   ./build/bench/screen_recorder_record_bench

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen-recorder/src/recorder.hpp"

// Handed to posix_spawnp below, so a DISPLAY that main sets reaches the painter and ffmpeg.
extern char** environ;

namespace {

// The painter, the recorder and ffmpeg share these, so both recordings cover exactly the painted
// window. The region ends at 1380×820, inside the 1920×1080 screen given to Xvfb.
constexpr int kX = 100, kY = 100, kW = 1280, kH = 720, kFps = 30, kSeconds = 10;
constexpr int kBitrate = 1'500'000;

// User plus system time. The microsecond parts are added before the division, so no carry is
// needed: 700,000 + 600,000 µs simply gives 1.3 s.
double cpu_seconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_SELF sums all threads of this process, so capture and encoder threads are counted while
// child processes are not.
double self_cpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_seconds(r);
}

// CPU seconds a process has used so far (utime + stime from /proc), 0 when unreadable.
double proc_cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field, the command name in parentheses, may itself hold spaces or parentheses, so
    // fields are counted from the last ')'. Skipping ") " lands on field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // The index is the field number in /proc/<pid>/stat: 14 is utime, 15 is stime, both in clock
    // ticks. At 100 ticks per second, 250 ticks give 2.5 s.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts argv[0], looked up in PATH when it has no slash, and returns its pid or -1. A negative
// stdout_fd leaves stdout inherited; the caller has to wait for the child. argv must not be empty.
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd = -1, bool quiet = true) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // These pointers borrow the strings of argv, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a command to its end and returns its stdout, with its CPU use in `usage`. If it can't be
// started, the output is empty and the usage zero.
std::string run_output(const std::vector<std::string>& argv, rusage* usage = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = spawn(argv, fds[1]);
    // The parent's write end has to go before reading, or read would never report end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage r{};
    // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit.
    // wait4 reports the usage of this child, apart from other children.
    if (pid > 0) wait4(pid, &status, 0, &r);
    if (usage) *usage = r;
    return out;
}

// Splits at the first '=' and lets later lines replace earlier ones, so ffmpeg's repeated progress
// blocks collapse to the last: "frame=30" then "frame=300" leaves 300.
std::map<std::string, std::string> last_values(const std::string& key_values) {
    std::map<std::string, std::string> m;
    std::istringstream in(key_values);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// Frame count and duration of the video stream, by ffprobe.
std::pair<long, double> probe(const std::filesystem::path& p) {
    const auto out = run_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                 "stream=nb_read_frames,duration", "-of", "default=nw=1", p.string()});
    const auto m = last_values(out);
    // A missing count becomes -1, to tell it from a file with zero frames; a missing or
    // non-numeric duration becomes 0.
    const long frames = m.count("nb_read_frames") ? std::atol(m.at("nb_read_frames").c_str()) : -1;
    const double duration = m.count("duration") ? std::atof(m.at("duration").c_str()) : 0.0;
    return {frames, duration};
}

// The scene painter, run as a child process so its CPU time is not counted.
int paint_scene() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    XSetWindowAttributes a{};
    // Keeps a window manager from moving or decorating the window, which must cover the recorded
    // region exactly.
    a.override_redirect = True;
    a.background_pixel = 0;
    const Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), kX, kY, kW, kH, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    // Drawing goes to this pixmap and is copied over in one request, so half-drawn scenes don't
    // reach the window.
    const Pixmap back = XCreatePixmap(dpy, win, kW, kH, DefaultDepth(dpy, DefaultScreen(dpy)));
    const GC gc = XCreateGC(dpy, win, 0, nullptr);
    XMapRaised(dpy, win);
    // Puts the pointer at the region's centre (740, 460), so both recordings have a pointer to
    // draw.
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, kX + kW / 2, kY + kH / 2);
    std::vector<XPoint> trace(kW);
    const auto start = std::chrono::steady_clock::now();
    // Runs until main sends SIGTERM.
    for (long frame = 0;; ++frame) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        XSetForeground(dpy, gc, 0x101010);
        XFillRectangle(dpy, back, gc, 0, 0, kW, kH);
        XSetForeground(dpy, gc, 0x404040);
        for (int x = 0; x < kW; x += 80) XDrawLine(dpy, back, gc, x, 0, x, kH);
        for (int y = 0; y < kH; y += 80) XDrawLine(dpy, back, gc, 0, y, kW, y);
        for (int x = 0; x < kW; ++x) {
            // Scrolls by elapsed time, not by frame number, so late repaints don't slow the trace:
            // 300 pixels per second, or 30 after 0.1 s.
            const double phase = (x + t * 300.0) / 90.0;
            trace[x].x = static_cast<short>(x);
            // The envelope is at most 1.0, so y stays within 360 ± 200, inside the window.
            trace[x].y = static_cast<short>(kH / 2 - 200 * std::sin(phase) * (0.6 + 0.4 * std::sin(phase / 7)));
        }
        XSetForeground(dpy, gc, 0xffd000);
        XDrawLines(dpy, back, gc, trace.data(), kW, CoordModeOrigin);
        XCopyArea(dpy, back, win, gc, 0, 0, kW, kH, 0, 0);
        // Waits until the server has handled the requests, so they can't pile up when it is slow.
        XSync(dpy, False);
        // Deadlines count from the start, so delays don't add up; after a late frame the sleep
        // returns at once.
        std::this_thread::sleep_until(start + std::chrono::microseconds((frame + 1) * 16'667));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--paint") return paint_scene();

    pid_t xvfb = -1;
    // Takes the first display number from 120 up without a socket, then waits up to 5 s (100 × 50
    // ms) for Xvfb to create its own.
    if (!std::getenv("DISPLAY")) {
        int n = 120;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
        const std::string display = ":" + std::to_string(n);
        xvfb = spawn({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        setenv("DISPLAY", display.c_str(), 1);
    }
    // Runs this same binary again; it must follow setenv to inherit the display. The second's
    // pause lets the window appear before recording.
    const pid_t painter = spawn({"/proc/self/exe", "--paint"});
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const auto dir = std::filesystem::temp_directory_path() / ("qrv-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // --- the recorder, software path ---
    screen_recorder::RecorderConfig cfg;
    cfg.output_path = dir / "ours.mp4";
    cfg.x = kX, cfg.y = kY, cfg.width = kW, cfg.height = kH;
    cfg.fps = kFps;
    cfg.bitrate = kBitrate;
    cfg.hardware = false;
    // 300 frames; the sleep below lasts 300 ms longer than the ten seconds they span.
    cfg.max_frames = static_cast<uint64_t>(kFps) * kSeconds;
    const double x_before_ours = xvfb > 0 ? proc_cpu(xvfb) : 0;
    const double cpu_before = self_cpu();
    auto rec = screen_recorder::Recorder::start(cfg);
    if (!rec) {
        std::fprintf(stderr, "Recorder::start: %s\n", rec.error().display().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSeconds * 1000 + 300));
    auto summary = std::move(*rec).stop();
    // Read after stop(), so the work of finishing the file is counted too.
    const double ours_cpu = self_cpu() - cpu_before;
    const double x_ours = xvfb > 0 ? proc_cpu(xvfb) - x_before_ours : 0;
    if (!summary) {
        std::fprintf(stderr, "Recorder::stop: %s\n", summary.error().display().c_str());
        return 1;
    }

    // --- ffmpeg x11grab + libx264 ---
    const std::string input = std::string(std::getenv("DISPLAY")) + ".0+" + std::to_string(kX) + "," + std::to_string(kY);
    const auto theirs = dir / "ffmpeg.mp4";
    const double x_before_ffmpeg = xvfb > 0 ? proc_cpu(xvfb) : 0;
    rusage ff_usage{};
    // "-progress pipe:1" writes key=value lines to stdout, which run_output collects.
    const auto progress = last_values(run_output(
        {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-progress", "pipe:1", "-y", "-f", "x11grab",
         "-framerate", std::to_string(kFps), "-video_size", std::to_string(kW) + "x" + std::to_string(kH),
         "-draw_mouse", "1", "-i", input, "-t", std::to_string(kSeconds), "-c:v", "libx264", "-preset", "veryfast",
         "-tune", "zerolatency", "-profile:v", "high", "-bf", "0", "-b:v", std::to_string(kBitrate / 1000) + "k",
         "-pix_fmt", "nv12", theirs.string()},
        &ff_usage));
    const double x_ffmpeg = xvfb > 0 ? proc_cpu(xvfb) - x_before_ffmpeg : 0;
    const double ffmpeg_cpu = cpu_seconds(ff_usage);

    const auto [our_frames, our_duration] = probe(cfg.output_path);
    const auto [ff_frames, ff_duration] = probe(theirs);
    const double ours_per_s = ours_cpu / summary->duration_secs;
    // Stays 0 when ffprobe gave no duration, which also suppresses the ratio line.
    const double ff_per_s = ff_duration > 0 ? ffmpeg_cpu / ff_duration : 0;

    std::printf("screen recorder benchmark: %dx%d region, %d fps, %d s, libx264 veryfast/zerolatency, %d kbit/s\n", kW,
                kH, kFps, kSeconds, kBitrate / 1000);
    std::printf("  recorder (software path): %.3f CPU s for %.3f s recorded = %.3f CPU s per recorded s\n", ours_cpu,
                summary->duration_secs, ours_per_s);
    std::printf("    frame slots %llu, frames written %llu, dropped or skipped %llu; file: %ld frames, %.3f s\n",
                static_cast<unsigned long long>(summary->frame_slots),
                static_cast<unsigned long long>(summary->frames_written),
                static_cast<unsigned long long>(summary->frame_slots - summary->frames_written), our_frames,
                our_duration);
    std::printf("  ffmpeg x11grab + libx264:  %.3f CPU s for %.3f s recorded = %.3f CPU s per recorded s\n", ffmpeg_cpu,
                ff_duration, ff_per_s);
    std::printf("    frames %s, dropped %s, duplicated %s; file: %ld frames\n",
                progress.count("frame") ? progress.at("frame").c_str() : "?",
                progress.count("drop_frames") ? progress.at("drop_frames").c_str() : "?",
                progress.count("dup_frames") ? progress.at("dup_frames").c_str() : "?", ff_frames);
    if (ff_per_s > 0) std::printf("  ratio recorder / ffmpeg: %.3f (target <= 1.0)\n", ours_per_s / ff_per_s);
    if (xvfb > 0) {
        std::printf("  X server CPU during the runs (not included above): recorder %.3f s, ffmpeg %.3f s\n", x_ours,
                    x_ffmpeg);
    }

    // The painter is stopped and reaped before the X server it draws on.
    if (painter > 0) {
        kill(painter, SIGTERM);
        waitpid(painter, nullptr, 0);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
