// X11 backend of the dashed border: one override-redirect window over the border's bounding
// box whose shape is the union of the dashes, filled by its red background. Its input shape is
// empty, so clicks reach whatever lies below. The thread raises it now and then so that it
// stays above windows mapped later.

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <algorithm>

#include "platform/linux/x11_error_trap.hpp"
#include "screen-recorder/src/recording_border.hpp"
#include "util/background_job.hpp"

namespace util::recording_border {
namespace {

void draw_dashed_border(std::shared_ptr<std::atomic<bool>> stop, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
    const std::vector<Rect> rects = dashes(x, y, width, height);
    if (rects.empty()) return;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    // X errors of this connection must not end the process.
    const platform::x11::X11ErrorWatch errors_dropped(dpy);
    int shape_event = 0, shape_error = 0;
    if (!XShapeQueryExtension(dpy, &shape_event, &shape_error)) {
        XCloseDisplay(dpy);
        return;
    }
    int32_t left = rects[0].left, top = rects[0].top, right = rects[0].right, bottom = rects[0].bottom;
    for (const Rect& r : rects) {
        left = std::min(left, r.left), top = std::min(top, r.top);
        right = std::max(right, r.right), bottom = std::max(bottom, r.bottom);
    }
    const int screen = DefaultScreen(dpy);
    XColor red{};
    red.red = 229 * 257, red.green = 57 * 257, red.blue = 53 * 257;
    red.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(dpy, DefaultColormap(dpy, screen), &red);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = red.pixel;
    const Window win = XCreateWindow(dpy, RootWindow(dpy, screen), left, top, static_cast<unsigned>(right - left),
                                     static_cast<unsigned>(bottom - top), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    std::vector<XRectangle> shape;
    for (const Rect& r : rects) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        shape.push_back(XRectangle{static_cast<short>(r.left - left), static_cast<short>(r.top - top),
                                   static_cast<unsigned short>(r.right - r.left),
                                   static_cast<unsigned short>(r.bottom - r.top)});
    }
    XShapeCombineRectangles(dpy, win, ShapeBounding, 0, 0, shape.data(), static_cast<int>(shape.size()), ShapeSet,
                            Unsorted);
    XShapeCombineRectangles(dpy, win, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XStoreName(dpy, win, "Quorvalen_RecBorder");
    XMapRaised(dpy, win);
    XFlush(dpy);

    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    int ticks = 0;
    while (!stop->load(std::memory_order_acquire)) {
        poll(&pfd, 1, 50);
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
        if (++ticks % 4 == 0) {
            XRaiseWindow(dpy, win);
            XFlush(dpy);
        }
    }
    XDestroyWindow(dpy, win);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

}  // namespace

Border start(int32_t x, int32_t y, int32_t width, int32_t height) {
    Border b;
    b.stop_ = std::make_shared<std::atomic<bool>>(false);
    // A thread that cannot be created is logged and leaves no border; the recording goes on.
    b.thread_ = util::spawn_named("quorvalen-screen-border",
                                  [stop = b.stop_, x, y, width, height] { draw_dashed_border(stop, x, y, width, height); });
    return b;
}

Border& Border::operator=(Border&& other) noexcept {
    if (this != &other) {
        Border previous(std::move(*this));
        stop_ = std::move(other.stop_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Border::~Border() {
    if (stop_) stop_->store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

}  // namespace util::recording_border
