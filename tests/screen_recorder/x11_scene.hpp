#pragma once
// A test scene under the X server: an override-redirect window painted with a moving pattern
// by a thread of its own (own connection), so that recordings have known content. Each step of
// the pattern is drawn off screen and put on the window by one request: the server runs a
// request whole before it serves another client, so a capture sees one step or the next, never
// the background of a step without its bar.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace screen_recorder::testing {

// Background green, with a magenta bar 32 px wide that moves 16 px every 100 ms.
struct MovingPattern {
    static constexpr uint32_t kBarWidth = 32;
    static constexpr uint32_t kStep = 16;
    static constexpr unsigned long kBackground = 0x00c000;  // 0xRRGGBB
    static constexpr unsigned long kBar = 0xff00ff;
    static uint32_t bar_left(uint32_t width, int64_t elapsed_ms) {
        return static_cast<uint32_t>((elapsed_ms / 100) * kStep % (width - kBarWidth));
    }
};

class PatternWindow {
public:
    // Returns false from ok() when there is no display.
    PatternWindow(int x, int y, uint32_t w, uint32_t h) : x_(x), y_(y), w_(w), h_(h) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return;
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = MovingPattern::kBackground;
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &attrs);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        pixmap_ = XCreatePixmap(dpy_, win_, w, h, static_cast<unsigned>(DefaultDepth(dpy_, DefaultScreen(dpy_))));
        XMapRaised(dpy_, win_);
        // Keep the pointer (which is drawn into recordings) away from the scene.
        XWarpPointer(dpy_, None, DefaultRootWindow(dpy_), 0, 0, 0, 0, 0, 0);
        XSync(dpy_, False);
        start_ = std::chrono::steady_clock::now();
        paint();
        thread_ = std::thread([this] {
            while (!stop_) {
                paint();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~PatternWindow() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (dpy_) {
            XFreePixmap(dpy_, pixmap_);
            XFreeGC(dpy_, gc_);
            XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }
    bool ok() const { return dpy_ != nullptr; }
    // The steps of the pattern put on the window so far: on a loaded machine the painting thread
    // may wake late and skip steps, and a recording can show only the steps that were painted.
    uint32_t steps_painted() const { return steps_painted_.load(); }

private:
    void paint() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
        const uint32_t left = MovingPattern::bar_left(w_, ms);
        if (left == last_left_) return;
        last_left_ = left;
        XSetForeground(dpy_, gc_, MovingPattern::kBackground);
        XFillRectangle(dpy_, pixmap_, gc_, 0, 0, w_, h_);
        XSetForeground(dpy_, gc_, MovingPattern::kBar);
        XFillRectangle(dpy_, pixmap_, gc_, static_cast<int>(left), 0, MovingPattern::kBarWidth, h_);
        XCopyArea(dpy_, pixmap_, win_, gc_, 0, 0, w_, h_, 0, 0);
        XSync(dpy_, False);
        ++steps_painted_;
    }

    int x_, y_;
    uint32_t w_, h_;
    Display* dpy_ = nullptr;
    Window win_ = 0;
    GC gc_ = nullptr;
    Pixmap pixmap_ = 0;  // where the next step is drawn before it goes on the window
    std::chrono::steady_clock::time_point start_;
    uint32_t last_left_ = UINT32_MAX;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> steps_painted_{0};
    std::thread thread_;
};

}  // namespace screen_recorder::testing
