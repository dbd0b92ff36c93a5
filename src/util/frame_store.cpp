/*
 * Unpacks single frames from a compressed store, and reads a GIF's dimensions from its first ten
 * bytes without decoding any image.
 */
#include "util/frame_store.hpp"

#include <zstd.h>

#include <memory>

namespace util::gif_reader {

std::optional<FrameImage> decode_frame(const FrameStore& store, uint32_t index) {
    if (index >= store.frames.size()) return std::nullopt;
    const std::vector<uint8_t>& data = store.frames[index];
    // The cast comes first so that the whole product is computed in size_t.
    const size_t want = static_cast<size_t>(store.width) * store.height * 4;
    FrameImage image{store.width, store.height, std::vector<uint8_t>(want)};
    // A thread-local context saves its allocation on every one of the many lookups.
    thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!dctx) return std::nullopt;
    const size_t got = ZSTD_decompressDCtx(dctx.get(), image.bytes.data(), want, data.data(), data.size());
    // Data that unpacks to more than `want` bytes is already an error, as the destination is too
    // small; the second test catches short output.
    if (ZSTD_isError(got) || got < want) return std::nullopt;
    return image;
}

std::optional<ScreenSize> gif_screen_size(std::span<const uint8_t> gif) {
    if (gif.size() < 10) return std::nullopt;
    const std::span<const uint8_t> sig = gif.first(6);
    const bool known = sig[0] == 'G' && sig[1] == 'I' && sig[2] == 'F' && sig[3] == '8' &&
                       (sig[4] == '7' || sig[4] == '9') && sig[5] == 'a';
    if (!known) return std::nullopt;
    // Low byte first: the bytes 0x40 0x01 give 64 + 256 = 320.
    return ScreenSize{static_cast<uint32_t>(gif[6] | (gif[7] << 8)), static_cast<uint32_t>(gif[8] | (gif[9] << 8))};
}

}  // namespace util::gif_reader
