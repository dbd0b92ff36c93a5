// Captures a 1920×1080 rectangle of the screen 100 times through platform::capture_screen_rect
// (shared memory, then the plain request), then the same rectangle with the external tools
// `xwd -root` and `import -window root -crop 1920x1080+0+0` (ImageMagick), each writing raw
// pixels to a file, and prints milliseconds per capture and our speed-up over each tool.
// The screen shows a picture with detail (not a flat colour) while it runs.
//
// Uses DISPLAY when set; otherwise starts its own Xvfb (1920×1080×24).
//   ./build/bench/platform_capture_bench

// Project headers first: Xlib defines a macro named Status.
#include "platform/process.hpp"
#include "platform/screen_capture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080, kRuns = 100, kToolRuns = 20;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Starts Xvfb on a display number it picks itself; DISPLAY points at it afterwards.
std::optional<platform::ProcessHandle> start_xvfb() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    platform::SpawnOptions opts;
    opts.argv = {"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    opts.stdout_fd = fds[1];
    auto child = platform::spawn(opts);
    close(fds[1]);
    if (!child) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return std::nullopt;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return std::move(*child);
}

// A full-screen window with a busy picture, kept open while the benchmark runs.
struct Scene {
    Display* dpy = XOpenDisplay(nullptr);
    Window win = 0;
    Scene() {
        if (!dpy) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ExposureMask;
        win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, kW, kH, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(dpy, win);
        XEvent ev;
        XWindowEvent(dpy, win, ExposureMask, &ev);
        auto* data = static_cast<char*>(std::malloc(size_t{kW} * kH * 4));
        const int s = DefaultScreen(dpy);
        XImage* img = XCreateImage(dpy, DefaultVisual(dpy, s), static_cast<unsigned>(DefaultDepth(dpy, s)), ZPixmap, 0,
                                   data, kW, kH, 32, 0);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) XPutPixel(img, x, y, (unsigned long)((x * 7) ^ (y * 13)) & 0xffffff);
        }
        GC gc = XCreateGC(dpy, win, 0, nullptr);
        XPutImage(dpy, win, gc, img, 0, 0, 0, 0, kW, kH);
        XFreeGC(dpy, gc);
        XDestroyImage(img);
        XSync(dpy, False);
    }
    ~Scene() {
        if (dpy) XCloseDisplay(dpy);
    }
};

double time_ours(platform::GrabMethod method) {
    auto grabber = platform::open_screen_grabber(method);
    if (!grabber) {
        std::fprintf(stderr, "open: %s\n", grabber.error().c_str());
        return -1;
    }
    // One capture outside the timing: the first one makes the buffer.
    if (!platform::capture_screen_rect(**grabber, 0, 0, kW, kH, 0)) return -1;
    const auto t0 = Clock::now();
    size_t checksum = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto img = platform::capture_screen_rect(**grabber, 0, 0, kW, kH, 0);
        if (!img || img->rgba.size() != size_t{kW} * kH * 4) return -1;
        checksum += img->rgba[static_cast<size_t>(i) * 4001];
    }
    const double ms = ms_since(t0) / kRuns;
    std::fprintf(stderr, "(checksum %zu)\n", checksum);
    return ms;
}

double time_tool(const std::vector<std::string>& argv) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kToolRuns; ++i) {
        auto child = platform::spawn({argv, {}});
        if (!child) return -1;
        auto st = platform::reap(*child);
        if (!st || st->code != 0 || !st->exited_normally()) return -1;
    }
    return ms_since(t0) / kToolRuns;
}

}  // namespace

int main() {
    std::optional<platform::ProcessHandle> xvfb;
    if (!std::getenv("DISPLAY")) {
        xvfb = start_xvfb();
        if (!xvfb) {
            std::fprintf(stderr, "no DISPLAY and Xvfb could not be started\n");
            return 1;
        }
    }
    {
        Scene scene;
        if (!scene.dpy) {
            std::fprintf(stderr, "cannot open the display\n");
            return 1;
        }
        const auto out = std::filesystem::temp_directory_path() / ("qrv-capture-bench-" + std::to_string(getpid()));
        const double shm = time_ours(platform::GrabMethod::Auto);
        const double plain = time_ours(platform::GrabMethod::PlainRequest);
        const double xwd = time_tool({"xwd", "-root", "-silent", "-out", out.string() + ".xwd"});
        const double import =
            time_tool({"import", "-window", "root", "-crop", "1920x1080+0+0", "rgba:" + out.string() + ".rgba"});
        std::filesystem::remove(out.string() + ".xwd");
        std::filesystem::remove(out.string() + ".rgba");

        std::printf("screen capture of %dx%d, RGBA with alpha 255\n", kW, kH);
        std::printf("  ours, shared memory : %8.2f ms per capture (%d captures)\n", shm, kRuns);
        std::printf("  ours, plain request : %8.2f ms per capture (%d captures)\n", plain, kRuns);
        if (xwd > 0) std::printf("  xwd -root           : %8.2f ms per capture (%d runs)\n", xwd, kToolRuns);
        else std::printf("  xwd -root           : not available\n");
        if (import > 0) std::printf("  import -window root : %8.2f ms per capture (%d runs)\n", import, kToolRuns);
        else std::printf("  import -window root : not available\n");
        if (shm > 0 && xwd > 0) std::printf("  speed-up over xwd    : %.1fx\n", xwd / shm);
        if (shm > 0 && import > 0) std::printf("  speed-up over import : %.1fx\n", import / shm);
        std::printf("  target under 15 ms  : %s\n", shm > 0 && shm < 15 ? "met" : "NOT met");
    }
    if (xvfb) {
        kill(xvfb->pid(), SIGTERM);
        (void)platform::reap(*xvfb);
    }
    return 0;
}
