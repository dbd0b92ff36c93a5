/*
 * Manages one XImage whose pixels sit either in a shared-memory segment or in own_. A create call
 * comes first and drops any earlier image; grab then refills the same pixels as often as needed,
 * with shared_ choosing the request. reset undoes either kind and is harmless on an empty object.
 */
#include "platform/linux/x11_capture_image.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

bool CaptureImage::create_shared(Display* dpy, Visual* visual, int depth, uint32_t width, uint32_t height,
                                 X11ErrorTrap& trap) {
    reset();
    dpy_ = dpy;
    image_ = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_, width, height);
    if (!image_) return false;
    // Xlib chose the row padding, so the size comes from the image's stride rather than from width
    // times 4.
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(image_->height);
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        reset();
        return false;
    }
    void* addr = shmat(shm_.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        reset();
        return false;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(addr);
    shm_.readOnly = False;
    const Bool attached = XShmAttach(dpy, &shm_);
    // XShmAttach only queues the request; a refusal shows up after this round trip. It must also
    // precede the removal below, so that the server has attached by then.
    const int error = trap.sync_and_take();
    // Marked for removal now: the segment goes away with its last attachment.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached || error != 0) {
        shmdt(shm_.shmaddr);
        shm_.shmaddr = image_->data = nullptr;
        reset();
        return false;
    }
    // Set only after full success, so the reset() calls on the failure paths above do not detach a
    // segment.
    shared_ = true;
    return true;
}

bool CaptureImage::create_plain(Display* dpy, Visual* visual, int depth, uint32_t width, uint32_t height) {
    reset();
    dpy_ = dpy;
    // Four bytes per pixel without row padding: 1920 × 1080 takes 8,294,400 bytes. The image
    // points into this buffer, so it must not be resized while the image exists.
    own_.assign(static_cast<size_t>(width) * height * 4, 0);
    image_ = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(own_.data()),
                          width, height, 32, static_cast<int>(width) * 4);
    if (!image_) {
        own_.clear();
        return false;
    }
    return true;
}

void CaptureImage::reset() {
    if (shared_) {
        XShmDetach(dpy_, &shm_);
        XSync(dpy_, False);
        shmdt(shm_.shmaddr);
        shared_ = false;
    }
    if (image_) {
        image_->data = nullptr;  // never let Xlib free pixels it does not own
        XDestroyImage(image_);
        image_ = nullptr;
    }
    shm_ = XShmSegmentInfo{};
    own_.clear();
}

bool CaptureImage::grab(Drawable source, int x, int y) {
    if (!image_) return false;
    if (shared_) return XShmGetImage(dpy_, source, image_, x, y, AllPlanes);
    return XGetSubImage(dpy_, source, x, y, static_cast<unsigned>(image_->width),
                        static_cast<unsigned>(image_->height), AllPlanes, ZPixmap, image_, 0, 0) != nullptr;
}

}  // namespace platform::x11
