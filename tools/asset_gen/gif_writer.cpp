/*
 * Turns a list of RGB frames into a looping GIF file. It counts the colours of all frames, builds
 * one shared palette, converts every frame to palette indices and then writes each frame as the
 * difference from the one before. The output goes to a temporary file that takes the final name
 * only after a successful close.
 */
#include "gif_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <gif_lib.h>

#include "palette.hpp"

namespace asset_gen {

namespace {

constexpr int kTransparent = 255;  // the palette's last entry marks unchanged pixels

// Turns a giflib failure into an exception naming the step; gif must still be open, because the
// error code is read from it.
void check(int rc, GifFileType* gif, const char* step) {
    if (rc != GIF_OK) {
        throw std::runtime_error(std::string("GIF ") + step + ": " + GifErrorString(gif->Error));
    }
}

// Packs pixel i as 0xRRGGBB, the key form Palette expects: bytes 255, 106, 61 give 0xFF6A3D.
std::uint32_t pixel(const RgbFrame& f, std::size_t i) {
    return (static_cast<std::uint32_t>(f.rgb[i * 3]) << 16) | (static_cast<std::uint32_t>(f.rgb[i * 3 + 1]) << 8) |
           f.rgb[i * 3 + 2];
}

}  // namespace

void write_animated_gif(const std::string& path, int width, int height, const std::vector<RgbFrame>& frames,
                        int delay_centiseconds) {
    if (frames.empty()) {
        throw std::runtime_error("GIF: no frames");
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::unordered_map<std::uint32_t, std::uint64_t> histogram;
    for (const auto& f : frames) {
        for (std::size_t i = 0; i < n; ++i) {
            ++histogram[pixel(f, i)];
        }
    }
    // Real colours get indices 0 to 254 at most, so index_of can never return kTransparent.
    Palette palette(histogram, kTransparent);  // 255 colours, index 255 left for transparency

    // Index every frame first; the rectangles compare indices, which is what a viewer shows.
    std::vector<std::vector<std::uint8_t>> indexed(frames.size(), std::vector<std::uint8_t>(n));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            indexed[k][i] = palette.index_of(pixel(frames[k], i));
        }
    }

    const std::string tmp = path + ".tmp";
    int err = 0;
    GifFileType* gif = EGifOpenFileName(tmp.c_str(), false, &err);
    if (gif == nullptr) {
        throw std::runtime_error("GIF open " + tmp + ": " + GifErrorString(err));
    }
    // Selects GIF89a, which the loop and graphics control extensions need.
    EGifSetGifVersion(gif, true);
    // Colour maps must have a power-of-two size, so all 256 entries are passed and unused ones
    // stay zero.
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < palette.colours().size(); ++i) {
        colours[i] = {palette.colours()[i][0], palette.colours()[i][1], palette.colours()[i][2]};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    check(EGifPutScreenDesc(gif, width, height, 8, 0, map), gif, "screen");
    // giflib keeps its own copy of the map, so this one can be freed here.
    GifFreeMapObject(map);

    // Loop for ever.
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "loop");
    check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), gif, "loop");
    // Sub-block id 1, then a 16-bit loop count, low byte first; 0 means endless.
    const unsigned char loop[3] = {1, 0, 0};
    check(EGifPutExtensionBlock(gif, 3, loop), gif, "loop");
    check(EGifPutExtensionTrailer(gif), gif, "loop");

    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        int x0 = 0, y0 = 0, x1 = width, y1 = height;  // changed rectangle, end exclusive
        bool full = (k == 0);
        if (!full) {
            // Starts inside out so that the first changed pixel sets all four edges. Changes at
            // (10, 20) and (12, 25) give x 10 to 13 and y 20 to 26, a 3 by 6 image.
            x0 = width, y0 = height, x1 = 0, y1 = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    if (indexed[k][i] != indexed[k - 1][i]) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                    }
                }
            }
            if (x1 <= x0) {  // nothing changed: one transparent pixel
                // The frame is still written, since its delay keeps the animation's timing.
                x0 = y0 = 0, x1 = y1 = 1;
            }
            // A frame covering the whole screen replaces it as it is in some readers, so it
            // carries every pixel instead of transparent holes.
            full = (x0 == 0 && y0 == 0 && x1 == width && y1 == height);
        }
        GraphicsControlBlock gcb{};
        // The earlier picture must stay on screen, because transparent pixels let it show through.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delay_centiseconds;
        gcb.TransparentColor = kTransparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), gif, "control");
        check(EGifPutImageDesc(gif, x0, y0, x1 - x0, y1 - y0, false, nullptr), gif, "image");
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                // The k > 0 test comes first to keep k - 1 from wrapping on the first frame.
                const bool same = k > 0 && indexed[k][i] == indexed[k - 1][i];
                row[static_cast<std::size_t>(x - x0)] = (same && !full) ? kTransparent : indexed[k][i];
            }
            check(EGifPutLine(gif, row.data(), x1 - x0), gif, "line");
        }
    }
    // Closing ends the handle, so the error arrives through err and not through check.
    if (EGifCloseFile(gif, &err) != GIF_OK) {
        throw std::runtime_error(std::string("GIF close: ") + GifErrorString(err));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + tmp);
    }
}

}  // namespace asset_gen
