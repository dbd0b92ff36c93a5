#include "gif_fixture.hpp"

#include <gif_lib.h>
#include <zstd.h>

#include <stdexcept>

namespace gif_fixture {

namespace {

int write_out(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

void check(int rc, const char* what) {
    if (rc != GIF_OK) throw std::runtime_error(what);
}

}  // namespace

std::vector<uint8_t> make_gif(int width, int height, const std::vector<uint8_t>& colours,
                              const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, write_out, &err);
    if (gif == nullptr) throw std::runtime_error("EGifOpen");
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = nullptr;
    if (!colours.empty()) {
        std::vector<GifColorType> c(256, GifColorType{0, 0, 0});
        for (size_t i = 0; i * 3 + 2 < colours.size() && i < 256; ++i) {
            c[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
        }
        map = GifMakeMapObject(256, c.data());
    }
    check(EGifPutScreenDesc(gif, width, height, 8, 0, map), "screen");
    if (map != nullptr) GifFreeMapObject(map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = 2;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext), "gce");
        check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr), "image");
        std::vector<GifPixelType> row(static_cast<size_t>(f.width));
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) row[static_cast<size_t>(x)] = f.indices[static_cast<size_t>(y * f.width + x)];
            check(EGifPutLine(gif, row.data(), f.width), "line");
        }
    }
    EGifCloseFile(gif, &err);
    return out;
}

util::gif_reader::FrameStore numbered_store(uint32_t count, uint32_t width, uint32_t height, uint8_t tag) {
    util::gif_reader::FrameStore s;
    s.width = width;
    s.height = height;
    s.frame_size = width * height * 4;
    std::vector<uint8_t> raw(s.frame_size);
    std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
    for (uint32_t i = 0; i < count; ++i) {
        for (size_t p = 0; p < raw.size(); p += 4) {
            raw[p] = static_cast<uint8_t>(i % 256);
            raw[p + 1] = static_cast<uint8_t>(i / 256);
            raw[p + 2] = tag;
            raw[p + 3] = 255;
        }
        const size_t n = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 3);
        s.frames.emplace_back(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return s;
}

uint32_t frame_at(const util::gif_reader::FrameImage& image, uint32_t x, uint32_t y) {
    const size_t o = (static_cast<size_t>(y) * image.width + x) * 4;
    return image.bytes[o] + 256u * image.bytes[o + 1];
}

}  // namespace gif_fixture
