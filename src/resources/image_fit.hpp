#pragma once
// Shrinking a picture to fit a square, for thumbnails: each output pixel is the average of the
// source area it covers (partly covered source pixels weighted by the covered part), colour
// weighted by alpha so that transparent pixels do not darken their neighbours.

#include <cstdint>

#include "resources/image.hpp"

namespace resources {

// The size of a w × h picture scaled to fit `side` × `side` with its aspect ratio kept; a
// picture that fits already keeps its size. Each side is at least 1.
struct FitSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
[[nodiscard]] FitSize fit_within(std::uint32_t w, std::uint32_t h, std::uint32_t side);

// The picture scaled down by area averaging to fit `side` × `side`; a copy when it fits.
[[nodiscard]] RgbaImage shrink_to_fit(const RgbaImage& image, std::uint32_t side);

}  // namespace resources
