// The pictures drawn at build time: the engine-cycle GIFs read back with two independent
// decoders, and the valve-timing pictures.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "resources/embedded.hpp"
#include "resources/image.hpp"

namespace {

// A read position over bytes owned elsewhere. The decoder keeps a plain pointer to it, so it must
// stay alive and in place while the GIF is being read.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// The decoder's read callback: it copies what is left, up to n bytes, and returns that count. With
// 10 bytes left and n = 256 it returns 10, then 0 on the next call, which the decoder sees as a
// short read and not as a crash past the end.
int read_gif(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->bytes.size() - r->pos);
    std::memcpy(out, r->bytes.data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

struct GifClose {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

// Reads the whole file into SavedImages. When the slurp fails, the handle is already owned by gif,
// so returning nullptr still closes it.
Gif slurp(Reader& reader) {
    int err = 0;
    Gif gif(DGifOpen(&reader, read_gif, &err));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
        return nullptr;
    }
    return gif;
}

// Composites frame by frame as the program's reader does: an opaque black canvas, a full
// frame replaces it, a partial one is drawn over it with its transparent pixels left out.
std::vector<std::vector<std::uint8_t>> composite(GifFileType* gif) {
    const int w = gif->SWidth, h = gif->SHeight;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(w) * h * 4, 0);
    // Only the alpha bytes are set, every fourth one from index 3, which turns the zeroed canvas
    // into opaque black.
    for (std::size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 255;
    std::vector<std::vector<std::uint8_t>> out;
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& im = gif->SavedImages[k];
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, k, &gcb);
        // A frame's own colour table takes precedence; without one its indices refer to the table
        // of the whole file.
        const ColorMapObject* map = im.ImageDesc.ColorMap != nullptr ? im.ImageDesc.ColorMap : gif->SColorMap;
        const bool full = im.ImageDesc.Left == 0 && im.ImageDesc.Top == 0 && im.ImageDesc.Width == w &&
                          im.ImageDesc.Height == h;
        for (int y = 0; y < im.ImageDesc.Height; ++y) {
            for (int x = 0; x < im.ImageDesc.Width; ++x) {
                const int idx = im.RasterBits[y * im.ImageDesc.Width + x];
                // The frame's corner is added to reach the canvas position. At width 200, pixel
                // (2, 3) of a frame at left 10, top 5 is canvas pixel (12, 8), so its byte offset
                // is (8 * 200 + 12) * 4 = 6448.
                const std::size_t o =
                    (static_cast<std::size_t>(y + im.ImageDesc.Top) * w + (x + im.ImageDesc.Left)) * 4;
                // In a partial frame a transparent pixel keeps what earlier frames drew. In a full
                // frame it becomes a hole with alpha 0, which is what the opacity check in the
                // EngineGif test looks for.
                if (idx == gcb.TransparentColor) {
                    if (full) canvas[o + 3] = 0;
                    continue;
                }
                canvas[o] = map->Colors[idx].Red;
                canvas[o + 1] = map->Colors[idx].Green;
                canvas[o + 2] = map->Colors[idx].Blue;
                canvas[o + 3] = 255;
            }
        }
        // A copy is stored while the canvas itself carries on into the next frame, which matches
        // the do-not-dispose mode the test demands.
        out.push_back(canvas);
    }
    return out;
}

// Counts pixels in which any of the four channels differs. The loop is bounded by a alone, so b
// must be at least as long.
std::size_t differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        n += std::memcmp(&a[i], &b[i], 4) != 0;
    }
    return n;
}

class EngineGif : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineGif, HasOneFramePerCrankDegreeAtTheAnimationSize) {
    const auto file = resources::get_asset(GetParam());
    ASSERT_TRUE(file.has_value());
    Reader reader{file->contents};
    const Gif gif = slurp(reader);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SWidth, 200);
    EXPECT_EQ(gif->SHeight, 390);
    ASSERT_EQ(gif->ImageCount, 720);
    int partial = 0;
    for (int k = 0; k < gif->ImageCount; ++k) {
        SCOPED_TRACE(k);
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), k, &gcb), GIF_OK);
        // GIF delays are in hundredths of a second: 2 is 20 ms, so the 720 frames run for 14.4 s.
        EXPECT_EQ(gcb.DelayTime, 2);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        const auto& d = gif->SavedImages[k].ImageDesc;
        // composite() does no clipping, so it relies on each frame lying inside the 200x390
        // canvas.
        EXPECT_LE(d.Left + d.Width, 200);
        EXPECT_LE(d.Top + d.Height, 390);
        partial += (d.Width * d.Height < 200 * 390);
    }
    // The first frame must be full because there is no earlier picture for it to build on. More
    // than 600 of the others must be partial, which shows that the file stores changes rather than
    // whole pictures.
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, 200);
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Height, 390);
    EXPECT_GT(partial, 600);

    // Every composited pixel is opaque: no frame leaves a hole, whatever the reader.
    const auto frames = composite(gif.get());
    for (const int k : {0, 1, 359, 719}) {
        for (std::size_t i = 3; i < frames[k].size(); i += 4) {
            ASSERT_EQ(frames[k][i], 255) << "frame " << k;
        }
    }
    // The engine moves: a quarter turn apart, a large part of the picture differs; one degree
    // apart, only a little.
    EXPECT_GT(differing_pixels(frames[0], frames[180]), 200u * 390u / 10u);
    // One degree must change at least one of the 78000 pixels, but fewer than 19500.
    EXPECT_GT(differing_pixels(frames[0], frames[1]), 0u);
    EXPECT_LT(differing_pixels(frames[0], frames[1]), 200u * 390u / 4u);
}

INSTANTIATE_TEST_SUITE_P(Both, EngineGif, ::testing::Values("engine/1-1.gif", "engine/1-1-other.gif"));

TEST(EngineGifDecoders, AgreeOnEveryFrame) {
    const auto file = resources::get_asset("engine/1-1.gif");
    ASSERT_TRUE(file.has_value());
    Reader reader{file->contents};
    const Gif gif = slurp(reader);
    ASSERT_NE(gif, nullptr);
    const auto ours = composite(gif.get());

    int* delays = nullptr;
    int w = 0, h = 0, n = 0, comp = 0;
    // All frames come back in one block of RGBA pixels, with the delays in a second array. Both
    // are allocated by the decoder and must be freed with its own function, hence the two owners
    // below.
    stbi_uc* all = stbi_load_gif_from_memory(file->contents.data(), static_cast<int>(file->contents.size()), &delays,
                                             &w, &h, &n, &comp, 4);
    ASSERT_NE(all, nullptr);
    std::unique_ptr<stbi_uc, void (*)(void*)> keep(all, stbi_image_free);
    std::unique_ptr<int, void (*)(void*)> keep_delays(delays, stbi_image_free);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 390);
    ASSERT_EQ(n, 720);
    // A frame takes 312000 bytes, and frame k starts at k times that. The checks of width, height
    // and count above must pass first, or the comparison would read outside the block.
    const std::size_t frame = 200u * 390u * 4u;
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(std::memcmp(all + frame * static_cast<std::size_t>(k), ours[static_cast<std::size_t>(k)].data(), frame),
                  0)
            << "frame " << k;
        EXPECT_EQ(delays[k], 20);  // milliseconds
    }
}

TEST(ValveTimingPictures, NineAtTheSimulatorSizeWithTheSimulatedWaveOnlyWhenTimingIsOff) {
    for (int i = 0; i < 3; ++i) {
        for (int e = 0; e < 3; ++e) {
            const std::string path = "waves/" + std::to_string(i) + std::to_string(e) + ".png";
            SCOPED_TRACE(path);
            const auto file = resources::get_asset(path);
            ASSERT_TRUE(file.has_value());
            const auto img = resources::decode_image(file->contents);
            ASSERT_TRUE(img.has_value()) << img.error();
            EXPECT_EQ(img->width, 1167u);
            EXPECT_EQ(img->height, 472u);
            std::size_t green = 0, red = 0;
            for (std::size_t p = 0; p < img->pixels.size(); p += 4) {
                const int r = img->pixels[p], g = img->pixels[p + 1], b = img->pixels[p + 2];
                // Ranges and not exact colours, so blended edge pixels can count too. The two
                // never overlap: green needs g above 170, red needs it below 90.
                green += (g > 170 && r < 90 && b < 130);
                red += (r > 220 && g < 90 && b < 90);
            }
            EXPECT_GT(red, 1000u);  // the wave of correct timing is always drawn
            // 11 is the one picture in which both timings are correct, so no second wave may
            // appear in it. The other eight must show one.
            if (i == 1 && e == 1) {
                EXPECT_EQ(green, 0u);
            } else {
                EXPECT_GT(green, 100u);
            }
        }
    }
}

}  // namespace
