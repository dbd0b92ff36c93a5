/*
 * Opens an X connection of its own, maps a window on it and fills it once with a picture that
 * follows from the coordinates alone, so a test can compute the colour expected at a pixel with
 * PatternPixel. The constructor connects, creates, maps, waits for exposure and paints, in that
 * order. Without a display it stops after the first step and ok() is false.
 */
#pragma once
// A window with a known picture for the capture tests: an override-redirect window whose
// pixel (x, y) has red x, green y and blue x ^ y (each modulo 256), painted once it is mapped.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace test_support {

// The casts keep the low eight bits: pixel (300, 5) has red 44, green 5 and blue 41.
struct PatternPixel {
    static uint8_t r(int x, int) { return static_cast<uint8_t>(x); }
    static uint8_t g(int, int y) { return static_cast<uint8_t>(y); }
    static uint8_t b(int x, int y) { return static_cast<uint8_t>(x ^ y); }
};

class PatternWindow {
public:
    PatternWindow(int x, int y, int w, int h) : w_(w), h_(h) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return;
        XSetWindowAttributes a{};
        // Keeps the window manager from moving or framing the window, so it stays at the x and y
        // asked for.
        a.override_redirect = True;
        a.background_pixel = 0;
        // The wait below needs this mask: without it no Expose event would arrive.
        a.event_mask = ExposureMask;
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                             &a);
        XMapRaised(dpy_, win_);
        XEvent ev;
        XWindowEvent(dpy_, win_, ExposureMask, &ev);  // mapped and visible: drawing now sticks
        paint();
    }
    ~PatternWindow() {
        if (!dpy_) return;
        XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    [[nodiscard]] bool ok() const { return dpy_ != nullptr; }

private:
    void paint() {
        const int screen = DefaultScreen(dpy_);
        // Comes from malloc because XDestroyImage releases it with free.
        auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(w_) * h_ * 4));
        XImage* img = XCreateImage(dpy_, DefaultVisual(dpy_, screen), static_cast<unsigned>(DefaultDepth(dpy_, screen)),
                                   ZPixmap, 0, data, static_cast<unsigned>(w_), static_cast<unsigned>(h_), 32, 0);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                // Red, green and blue from the high byte down: pixel (3, 5) gives 0x030506.
                const unsigned long p = (static_cast<unsigned long>(PatternPixel::r(x, y)) << 16) |
                                        (static_cast<unsigned long>(PatternPixel::g(x, y)) << 8) |
                                        PatternPixel::b(x, y);
                XPutPixel(img, x, y, p);
            }
        }
        GC gc = XCreateGC(dpy_, win_, 0, nullptr);
        XPutImage(dpy_, win_, gc, img, 0, 0, 0, 0, static_cast<unsigned>(w_), static_cast<unsigned>(h_));
        XFreeGC(dpy_, gc);
        XDestroyImage(img);  // frees `data`
        // Returns once the server has handled the drawing, so the picture is complete when the
        // constructor ends.
        XSync(dpy_, False);
    }

    Display* dpy_ = nullptr;
    Window win_ = 0;
    int w_, h_;
};

}  // namespace test_support
