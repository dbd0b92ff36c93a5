#pragma once
// The latest captured pixels of the region, handed from the capture thread to the frame loop.
// Two buffers: the capture thread fills the back one while the loop may read the front one,
// then swaps them under the mutex. The loop reads under the same mutex, so a swap waits for a
// read in progress and a read never sees a half-written frame. A static screen keeps being
// read again: the front buffer stays until the next swap.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

namespace screen_recorder {

struct PixelBuffer {
    uint8_t* data = nullptr;  // BGRA rows, top-down
    size_t stride = 0;        // bytes from one row to the next
};

class FrameSlot {
public:
    FrameSlot(PixelBuffer a, PixelBuffer b) : front_(a), back_(b) {}

    // Capture thread: the buffer to fill next.
    [[nodiscard]] PixelBuffer back() const { return back_; }
    // Capture thread: makes the back buffer the latest frame.
    void publish() {
        std::lock_guard lock(mutex_);
        std::swap(front_, back_);
        ready_ = true;
    }

    // Frame loop: whether a frame was published yet.
    [[nodiscard]] bool ready() const {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    // Frame loop: calls fn(const PixelBuffer&) with the latest frame while holding the lock.
    template <class F>
    decltype(auto) read(F&& fn) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(fn)(static_cast<const PixelBuffer&>(front_));
    }

private:
    mutable std::mutex mutex_;
    PixelBuffer front_;
    PixelBuffer back_;
    bool ready_ = false;
};

// What the encoding paths read frames from: the live screen capture, or a fake in tests.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    [[nodiscard]] virtual uint32_t width() const = 0;
    [[nodiscard]] virtual uint32_t height() const = 0;
    [[nodiscard]] virtual const FrameSlot& slot() const = 0;
};

}  // namespace screen_recorder
