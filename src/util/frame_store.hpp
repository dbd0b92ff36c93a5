#pragma once
// The decoded frames of one engine GIF, kept zstd-compressed: one standard zstd frame per GIF
// frame, each decompressing to the whole composited canvas (RGBA, rows top to bottom). A store
// is built once and then shared read-only between threads.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace util::gif_reader {

// 8-bit RGBA, straight alpha, rows top to bottom, no padding.
struct FrameImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;  // width * height * 4

    bool operator==(const FrameImage&) const = default;
};

struct FrameStore {
    std::vector<std::vector<uint8_t>> frames;  // one zstd frame per GIF frame, in GIF order
    uint32_t frame_size = 0;                   // width * height * 4
    uint32_t width = 0;
    uint32_t height = 0;

    [[nodiscard]] uint32_t frame_count() const { return static_cast<uint32_t>(frames.size()); }
};

// The zstd level of every stored frame.
inline constexpr int kFrameCompressionLevel = 3;

// Decompresses frame `index`; nothing when the index is out of range, the data is not a zstd
// frame or it gives fewer than width × height × 4 bytes.
[[nodiscard]] std::optional<FrameImage> decode_frame(const FrameStore& store, uint32_t index);

// The logical screen size from a GIF's header (signature "GIF87a"/"GIF89a", then the width and
// height as little-endian 16-bit numbers); nothing for anything else.
struct ScreenSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
[[nodiscard]] std::optional<ScreenSize> gif_screen_size(std::span<const uint8_t> gif);

// Decodes a GIF into a store: every frame composited onto an opaque black canvas of the logical
// screen's size (a frame covering the whole screen replaces it, alpha included; a partial frame
// is drawn over it, its transparent pixels leaving the canvas), nothing disposed between frames,
// delays ignored, each canvas compressed. Any decoding error fails the whole store.
[[nodiscard]] Result<FrameStore> decode_gif_frames(std::span<const uint8_t> gif);

// Bytes one frame or the canvas may take while decoding.
inline constexpr uint64_t kGifMemoryLimit = 50'000'000;

}  // namespace util::gif_reader
