#pragma once
// The hand-over of decoded pictures from the player's thread to the UI thread. Three buffers
// circulate: the one the worker fills, the newest finished one, and the one the UI last took;
// the lock is held only to swap buffers, never while converting or uploading.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace recording {

// The byte order and row direction of a picture's pixels.
enum class PictureLayout : uint8_t {
    RgbaTopDown,  // R, G, B, A; first row at the top: sampled by a shader
    BgraTopDown,  // B, G, R, A; first row at the top: a software renderer's window pixels, copied 1:1
};

// The pictures the UI asks the player for: their size (0 × 0: the video's own) and layout.
struct PictureFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureLayout layout = PictureLayout::RgbaTopDown;
    bool operator==(const PictureFormat&) const = default;
};

// Sizes above this are not asked for (a window's framebuffer is smaller).
inline constexpr uint32_t kMaxPictureSide = 16384;

// One word for an atomic: width and height (each at most kMaxPictureSide) and the layout.
[[nodiscard]] constexpr uint64_t pack_picture_format(const PictureFormat& f) {
    const uint64_t w = f.width < kMaxPictureSide ? f.width : kMaxPictureSide;
    const uint64_t h = f.height < kMaxPictureSide ? f.height : kMaxPictureSide;
    return (w << 32) | (h << 1) | (f.layout == PictureLayout::BgraTopDown ? 1u : 0u);
}
[[nodiscard]] constexpr PictureFormat unpack_picture_format(uint64_t v) {
    return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>((v & 0xffffffffu) >> 1),
            (v & 1u) != 0 ? PictureLayout::BgraTopDown : PictureLayout::RgbaTopDown};
}

struct VideoPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureLayout layout = PictureLayout::RgbaTopDown;
    // width * height * 4 bytes, in the order and row direction of `layout`; may be followed by
    // unused bytes
    std::vector<uint8_t> rgba;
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
