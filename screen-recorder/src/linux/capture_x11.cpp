// X11 backend of the screen capture: XShmGetImage of the region from the root window (plain
// XGetSubImage when shared memory is unavailable, or when QRV_CAPTURE_NO_SHM is set, which the
// tests use to run that path), the pointer from XFixes, monitors from XRandR.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/linux/x11_capture_image.hpp"
#include "platform/linux/x11_error_trap.hpp"
#include "platform/linux/x11_monitors.hpp"
#include "screen-recorder/src/capture.hpp"
#include "screen-recorder/src/cursor_blend.hpp"
#include "screen-recorder/src/pacing.hpp"
#include "util/background_job.hpp"

namespace screen_recorder {
namespace {

using platform::x11::CaptureImage;
using platform::x11::X11ErrorTrap;

// The root window's full size, which can span several monitors; used when no single monitor can be
// determined.
MonitorRect whole_screen(Display* dpy) {
    const int screen = DefaultScreen(dpy);
    return MonitorRect{0, 0, static_cast<uint32_t>(DisplayWidth(dpy, screen)),
                       static_cast<uint32_t>(DisplayHeight(dpy, screen))};
}

// Prefers the monitor that covers the root window's point (0, 0) and falls back to the one marked
// primary. Returns nothing when the query fails or neither exists.
std::optional<MonitorRect> randr_monitor(Display* dpy) {
    const auto monitors = platform::x11::randr_monitors(dpy);
    if (!monitors) return std::nullopt;
    std::optional<MonitorRect> origin, primary;
    for (const platform::x11::RandrMonitor& m : *monitors) {
        const MonitorRect r{m.x, m.y, m.width, m.height};
        const int64_t right = int64_t{m.x} + m.width, bottom = int64_t{m.y} + m.height;
        // The right and bottom edges are exclusive: a monitor at x = -1920 with width 1920 ends at
        // 0 and does not match, while its neighbour starting at 0 does. The 64-bit sums cannot
        // overflow.
        if (!origin && m.x <= 0 && 0 < right && m.y <= 0 && 0 < bottom) origin = r;
        if (!primary && m.primary) primary = r;
    }
    return origin ? origin : primary;
}

// Owns the X connection until release() hands it to a capture.
class X11Device final : public CaptureDevice {
public:
    explicit X11Device(Display* dpy) : dpy_(dpy) {}
    ~X11Device() override {
        if (dpy_) XCloseDisplay(dpy_);
    }
    RecResult<MonitorRect> primary_monitor() override {
        if (auto m = randr_monitor(dpy_)) return *m;
        return whole_screen(dpy_);
    }
    // Leaves null behind, so the destructor no longer closes the connection. The device must not
    // be asked for a monitor afterwards.
    Display* release() { return std::exchange(dpy_, nullptr); }

private:
    Display* dpy_;
};

// Once init() has started the thread, that thread alone uses the connection and the back image,
// until the destructor has joined it. Other threads read frames through slot().
class X11Capture final : public ScreenCapture {
public:
    // The region is relative to the monitor, while grabs use root coordinates: region x = 100 on a
    // monitor at 1920 gives 2020. The capture takes ownership of dpy.
    X11Capture(Display* dpy, const CaptureRegion& region, const MonitorRect& monitor, uint32_t fps)
        : dpy_(dpy),
          root_(DefaultRootWindow(dpy)),
          root_x_(monitor.x + region.x),
          root_y_(monitor.y + region.y),
          width_(region.width),
          height_(region.height),
          period_(std::chrono::nanoseconds(1'000'000'000 / effective_fps(fps))) {}

    // The thread must be joined before the images and the connection go, since it may be in the
    // middle of a grab. This also works after a failed init(), when no thread exists.
    ~X11Capture() override {
        {
            // Setting the flag under the mutex keeps the thread from missing the notification
            // between its check and its wait.
            std::lock_guard lock(stop_mutex_);
            stop_ = true;
        }
        stop_cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (dpy_) {
            {
                // The inner scope ends the trap before the connection it refers to is closed.
                X11ErrorTrap trap(dpy_);  // waits for the server, as the segments are let go
                for (CaptureImage& img : images_) img.reset();
            }
            XCloseDisplay(dpy_);
        }
    }

    RecStatus init() {
        const int screen = DefaultScreen(dpy_);
        Visual* visual = DefaultVisual(dpy_, screen);
        const int depth = DefaultDepth(dpy_, screen);
        // Together with the 32-bit little-endian check below, these masks ensure that memory holds
        // blue, green, red and a fourth byte, the BGRA order PixelBuffer promises. Pixel
        // 0x00112233 is stored as 33 22 11 00.
        if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
            return rec_fail(fmt::format("unsupported screen format: depth {} with masks {:06x}/{:06x}/{:06x}", depth,
                                        visual->red_mask, visual->green_mask, visual->blue_mask));
        }
        const bool shm = XShmQueryExtension(dpy_) && std::getenv("QRV_CAPTURE_NO_SHM") == nullptr;
        bool ok = shm && make_shared(visual, depth);
        if (!ok) {
            for (CaptureImage& img : images_) img.reset();
            if (!make_plain(visual, depth)) return rec_fail("XCreateImage failed for the capture buffers");
        }
        for (const CaptureImage& img : images_) {
            const XImage* image = img.image();
            if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
                return rec_fail(fmt::format("unsupported screen format: {} bits per pixel",
                                            image->bits_per_pixel));
            }
        }
        int fixes_event = 0, fixes_error = 0;
        // Without XFixes the capture still runs, but the pointer is not drawn.
        xfixes_ = XFixesQueryExtension(dpy_, &fixes_event, &fixes_error);
        slot_.emplace(buffer_of(images_[0]), buffer_of(images_[1]));
        back_index_ = 1;  // FrameSlot starts with images_[0] in front
        // Started last, because run() uses the images, the slot and back_index_ without further
        // checks.
        thread_ = util::spawn_named("quorvalen-capture", [this] { run(); });
        if (!thread_.joinable()) return rec_fail("cannot start the capture thread");
        return {};
    }

    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    // Valid only after init() has succeeded, as slot_ is empty before that.
    const FrameSlot& slot() const override { return *slot_; }

private:
    static PixelBuffer buffer_of(const CaptureImage& img) { return PixelBuffer{img.data(), img.stride()}; }

    // Both images are shared or neither is: one failure releases what was made, so that make_plain
    // starts from empty images.
    bool make_shared(Visual* visual, int depth) {
        X11ErrorTrap trap(dpy_);  // a segment the server cannot attach sends the capture to plain images
        for (CaptureImage& img : images_) {
            if (!img.create_shared(dpy_, visual, depth, width_, height_, trap)) {
                for (CaptureImage& made : images_) made.reset();
                return false;
            }
        }
        return true;
    }

    bool make_plain(Visual* visual, int depth) {
        for (CaptureImage& img : images_) {
            if (!img.create_plain(dpy_, visual, depth, width_, height_)) return false;
        }
        return true;
    }

    bool grab(CaptureImage& img) { return img.grab(root_, root_x_, root_y_); }

    // Draws into the back image before it is published, so a reader never sees a frame whose
    // pointer is missing or half drawn.
    void draw_pointer(CaptureImage& img) {
        if (!xfixes_) return;
        XFixesCursorImage* cursor = XFixesGetCursorImage(dpy_);
        if (!cursor) return;
        const size_t n = static_cast<size_t>(cursor->width) * cursor->height;
        cursor_pixels_.resize(n);
        // XFixes delivers each pixel in an unsigned long, which is 8 bytes on 64-bit Linux, so the
        // values are packed into the 32-bit array blend_cursor reads.
        for (size_t i = 0; i < n; ++i) cursor_pixels_[i] = static_cast<uint32_t>(cursor->pixels[i]);
        // The reported position is that of the hot spot. With x = 500, xhot = 4 and root_x_ = 400,
        // the image starts at frame column 96.
        blend_cursor(img.data(), img.stride(),
                     width_, height_, cursor_pixels_.data(), cursor->width, cursor->height,
                     static_cast<int64_t>(cursor->x) - cursor->xhot - root_x_,
                     static_cast<int64_t>(cursor->y) - cursor->yhot - root_y_);
        XFree(cursor);
    }

    void run() {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            {
                // Covers the grab and the pointer query of one round, and ends before the wait
                // below.
                X11ErrorTrap trap(dpy_);
                CaptureImage& img = images_[back_index_];
                if (grab(img)) {
                    draw_pointer(img);
                    slot_->publish();
                    // Must flip exactly when publish() swaps the buffers, or the thread would
                    // write into the image being read. After the first publish the index goes from
                    // 1 to 0.
                    back_index_ ^= 1;
                }
                // A failed grab (for example after the screen shrank) keeps the previous frame.
                (void)trap.sync_and_take();
            }
            // Advancing from the planned time rather than from now keeps the time spent grabbing
            // from adding to the period.
            next += period_;
            const auto now = std::chrono::steady_clock::now();
            // After a late round the schedule restarts at now, so missed grabs are skipped rather
            // than made up in a burst.
            if (next < now) next = now;
            std::unique_lock lock(stop_mutex_);
            // Returns true only when stop_ is set; a timeout starts the next grab, and a spurious
            // wake-up goes on waiting.
            if (stop_cv_.wait_until(lock, next, [this] { return stop_; })) return;
        }
    }

    Display* dpy_;
    Window root_;
    int root_x_;
    int root_y_;
    uint32_t width_;
    uint32_t height_;
    // Time between grabs, in whole nanoseconds: 33333333 at 30 fps.
    std::chrono::nanoseconds period_;
    bool xfixes_ = false;
    CaptureImage images_[2];
    int back_index_ = 1;
    // Optional because the buffers exist only once init() has made the images, and a FrameSlot
    // cannot be assigned later as it holds a mutex.
    std::optional<FrameSlot> slot_;
    // Kept between rounds so that its memory is reused.
    std::vector<uint32_t> cursor_pixels_;
    // Guards stop_ only; the pixels are guarded by the mutex inside the slot.
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

RecResult<std::unique_ptr<CaptureDevice>> create_capture_device() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = std::getenv("DISPLAY");
        return rec_fail(fmt::format("cannot open X display {:?}", name ? name : ""));
    }
    return std::make_unique<X11Device>(dpy);
}

// Consumes the device: its connection moves into the capture, which closes it even when init()
// fails.
RecResult<std::unique_ptr<ScreenCapture>> start_region_capture(std::unique_ptr<CaptureDevice> device,
                                                              const CaptureRegion& region,
                                                              const MonitorRect& monitor, uint32_t fps) {
    auto* x11 = dynamic_cast<X11Device*>(device.get());
    if (!x11) return rec_fail("start_region_capture: not an X11 capture device");
    auto capture = std::make_unique<X11Capture>(x11->release(), region, monitor, fps);
    if (auto st = capture->init(); !st) return std::unexpected(std::move(st).error());
    return capture;
}

// Opens a connection just for this query; it closes when device goes out of scope.
RecResult<std::pair<uint32_t, uint32_t>> primary_monitor_size() {
    auto device = create_capture_device();
    if (!device) return std::unexpected(std::move(device).error());
    auto monitor = (*device)->primary_monitor();
    if (!monitor) return std::unexpected(std::move(monitor).error());
    return std::pair{monitor->width, monitor->height};
}

}  // namespace screen_recorder
