// Decoding a GIF into a frame store with giflib, streaming one frame at a time: the canvas is
// composited by our own rules and compressed after every frame, so memory stays at one canvas
// plus one frame's indices however many frames the GIF has.

#include <gif_lib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "util/frame_store.hpp"

namespace util::gif_reader {

namespace {

struct Input {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

int read_input(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<Input*>(gif->UserData);
    const size_t k = std::min(static_cast<size_t>(std::max(n, 0)), in->bytes.size() - in->pos);
    // An empty input has no data pointer, and memcpy takes none even for zero bytes.
    if (k != 0) std::memcpy(buf, in->bytes.data() + in->pos, k);
    in->pos += k;
    return static_cast<int>(k);
}

struct CloseGif {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, CloseGif>;

std::unexpected<std::string> gif_error(const char* step, int code) {
    const char* text = GifErrorString(code);
    return fail("decode gif: {}: {}", step, text != nullptr ? text : "unknown error");
}

// Reads one image's colour indices, rows in display order (interlaced images come in four
// passes).
Status read_indices(GifFileType* gif, uint32_t w, uint32_t h, bool interlaced, std::vector<GifPixelType>& out) {
    out.assign(static_cast<size_t>(w) * h, 0);
    if (w == 0 || h == 0) return {};
    auto row = [&](uint32_t y) { return DGifGetLine(gif, out.data() + static_cast<size_t>(y) * w, static_cast<int>(w)); };
    if (!interlaced) {
        for (uint32_t y = 0; y < h; ++y) {
            if (row(y) != GIF_OK) return gif_error("frame data", gif->Error);
        }
        return {};
    }
    constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (uint32_t y = kStart[pass]; y < h; y += kStep[pass]) {
            if (row(y) != GIF_OK) return gif_error("frame data", gif->Error);
        }
    }
    return {};
}

// Draws one frame onto the canvas. A frame that covers the whole screen replaces it as it is,
// transparent pixels included; any other frame is drawn over it, clipped, and its transparent
// pixels leave the canvas. GIF pixels are either fully transparent or opaque, so source-over
// never has to blend.
void composite(std::vector<uint8_t>& canvas, uint32_t cw, uint32_t ch, const GifImageDesc& d,
               const std::vector<GifPixelType>& idx, const ColorMapObject& map, int transparent) {
    const uint32_t w = static_cast<uint32_t>(d.Width), h = static_cast<uint32_t>(d.Height);
    const uint32_t left = static_cast<uint32_t>(d.Left), top = static_cast<uint32_t>(d.Top);
    const bool full = left == 0 && top == 0 && w == cw && h == ch;
    for (uint32_t y = 0; y < h; ++y) {
        const uint64_t cy = static_cast<uint64_t>(top) + y;
        if (cy >= ch) break;
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t cx = static_cast<uint64_t>(left) + x;
            if (cx >= cw) break;
            const int i = idx[static_cast<size_t>(y) * w + x];
            uint8_t* px = canvas.data() + (cy * cw + cx) * 4;
            if (i == transparent) {
                if (full) px[0] = px[1] = px[2] = px[3] = 0;
                continue;
            }
            const GifColorType c = i < map.ColorCount ? map.Colors[i] : GifColorType{0, 0, 0};
            px[0] = c.Red;
            px[1] = c.Green;
            px[2] = c.Blue;
            px[3] = 255;
        }
    }
}

}  // namespace

Result<FrameStore> decode_gif_frames(std::span<const uint8_t> bytes) {
    Input input{bytes};
    int err = 0;
    GifPtr gif(DGifOpen(&input, read_input, &err));
    if (!gif) return gif_error("header", err);
    const uint32_t cw = static_cast<uint32_t>(std::max(gif->SWidth, 0));
    const uint32_t ch = static_cast<uint32_t>(std::max(gif->SHeight, 0));
    const uint64_t canvas_bytes = static_cast<uint64_t>(cw) * ch * 4;
    if (canvas_bytes == 0) return fail("decode gif: empty logical screen");
    if (canvas_bytes > kGifMemoryLimit) return fail("decode gif: screen {}x{} beyond the memory limit", cw, ch);

    std::vector<uint8_t> canvas(canvas_bytes);
    for (size_t i = 0; i < canvas.size(); i += 4) canvas[i + 3] = 255;  // opaque black

    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!cctx) return fail("decode gif: no compression context");
    std::vector<uint8_t> packed(ZSTD_compressBound(canvas.size()));

    FrameStore store;
    store.width = cw;
    store.height = ch;
    store.frame_size = static_cast<uint32_t>(canvas_bytes);
    std::vector<GifPixelType> indices;
    int transparent = -1;  // from the graphic control extension before the next image
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return gif_error("record", gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) != GIF_OK) return gif_error("extension", gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) return gif_error("extension", gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return fail("decode gif: unexpected data");
        if (DGifGetImageDesc(gif.get()) != GIF_OK) {
            return gif_error("frame header", gif->Error);
        }
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) return fail("decode gif: no color table available for current frame");
        const uint64_t frame_bytes = static_cast<uint64_t>(std::max(d.Width, 0)) * std::max(d.Height, 0) * 4;
        if (frame_bytes > kGifMemoryLimit) return fail("decode gif: frame beyond the memory limit");
        QRV_TRY(read_indices(gif.get(), static_cast<uint32_t>(std::max(d.Width, 0)),
                             static_cast<uint32_t>(std::max(d.Height, 0)), d.Interlace, indices));
        composite(canvas, cw, ch, d, indices, *map, transparent);
        transparent = -1;

        const size_t n = ZSTD_compressCCtx(cctx.get(), packed.data(), packed.size(), canvas.data(), canvas.size(),
                                           kFrameCompressionLevel);
        if (ZSTD_isError(n)) return fail("decode gif: compress: {}", ZSTD_getErrorName(n));
        store.frames.emplace_back(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (store.frames.empty()) return fail("decode gif: file does not contain any image data");
    return store;
}

}  // namespace util::gif_reader
