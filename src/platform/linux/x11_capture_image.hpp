#pragma once
// An XImage of the screen's visual that receives copies of a window area: its pixels live in a
// System V shared-memory segment attached to the server (XShmGetImage, no copy through the
// socket) when the server and the system allow it, else in a buffer of ours (XGetSubImage).
// Used by the screen capture and by the recorder's capture thread.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/x11_error_trap.hpp"

namespace platform::x11 {

class CaptureImage {
public:
    CaptureImage() = default;
    ~CaptureImage() { reset(); }
    CaptureImage(const CaptureImage&) = delete;
    CaptureImage& operator=(const CaptureImage&) = delete;

    // A width × height image in shared memory. False (and nothing held) when the image, the
    // segment or the server's attachment cannot be made; `trap` catches the attach error.
    [[nodiscard]] bool create_shared(Display* dpy, Visual* visual, int depth, uint32_t width, uint32_t height,
                                     X11ErrorTrap& trap);
    // A width × height image over a buffer of ours, filled with XGetSubImage.
    [[nodiscard]] bool create_plain(Display* dpy, Visual* visual, int depth, uint32_t width, uint32_t height);
    // Detaches the segment (waiting for the server) and frees the image.
    void reset();

    // Copies the area of `source` whose top-left corner is (x, y) and whose size is the
    // image's. False when the request fails; a pending X error is left for the caller's trap.
    [[nodiscard]] bool grab(Drawable source, int x, int y);

    [[nodiscard]] XImage* image() const { return image_; }
    [[nodiscard]] bool valid() const { return image_ != nullptr; }
    [[nodiscard]] bool shared() const { return shared_; }
    [[nodiscard]] uint8_t* data() const { return reinterpret_cast<uint8_t*>(image_->data); }
    [[nodiscard]] size_t stride() const { return static_cast<size_t>(image_->bytes_per_line); }

private:
    Display* dpy_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
    std::vector<uint8_t> own_;  // pixels of a non-shared image
};

}  // namespace platform::x11
