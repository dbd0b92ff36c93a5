#pragma once
// The hand-over of decoded pictures from the player's thread to the UI thread. Three buffers
// circulate: the one the worker fills, the newest finished one, and the one the UI last took;
// the lock is held only to swap buffers, never while converting or uploading.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace recording {

struct VideoPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom
    uint64_t serial = 0;        // 0: no picture yet
};

class VideoFrameSlot {
public:
    // Publishes `filled` as the newest picture; `filled` gets an old buffer back to reuse.
    void publish(VideoPicture& filled) {
        std::lock_guard lock(mutex_);
        filled.serial = ++serial_;
        std::swap(newest_, filled);
    }
    // Swaps the newest picture into `out` when it is newer than `out`'s; false otherwise.
    bool take_newer(VideoPicture& out) {
        std::lock_guard lock(mutex_);
        if (newest_.serial == 0 || newest_.serial <= out.serial) return false;
        std::swap(newest_, out);
        return true;
    }

    // The serial of the newest picture published (0 before the first).
    [[nodiscard]] uint64_t newest_serial() {
        std::lock_guard lock(mutex_);
        return serial_;
    }

private:
    std::mutex mutex_;
    VideoPicture newest_;
    uint64_t serial_ = 0;
};

}  // namespace recording
