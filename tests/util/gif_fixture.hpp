#pragma once
// Small GIFs and frame stores made in memory for the engine-animation tests.

#include <cstdint>
#include <vector>

#include "util/frame_store.hpp"

namespace gif_fixture {

// One image of a GIF: its rectangle and colour indices (row by row), with an optional
// transparent index in the graphic control extension before it.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;
    int transparent = -1;
};

// A GIF of `width` × `height` with the global colour table `colours` (RGB triples; none leaves
// the GIF without a global table) and the given images.
[[nodiscard]] std::vector<uint8_t> make_gif(int width, int height, const std::vector<uint8_t>& colours,
                                            const std::vector<GifFrame>& frames);

// A store of `count` frames of `width` × `height` in which frame i has every pixel
// (i % 256, i / 256, k, 255), k = `tag`: a frame's pixel tells which frame it is.
[[nodiscard]] util::gif_reader::FrameStore numbered_store(uint32_t count, uint32_t width = 2, uint32_t height = 1,
                                                          uint8_t tag = 0);

// The frame number that numbered_store wrote into pixel (x, y) of an image.
[[nodiscard]] uint32_t frame_at(const util::gif_reader::FrameImage& image, uint32_t x, uint32_t y);

}  // namespace gif_fixture
