#pragma once
// A palette of at most `size` colours for a set of RGB pixels: the most frequent colours are
// kept exactly (the flat fills of a drawing), the rest found by median cut.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace asset_gen {

using Rgb = std::array<std::uint8_t, 3>;

class Palette {
public:
    // `histogram` maps 0xRRGGBB to its pixel count.
    Palette(const std::unordered_map<std::uint32_t, std::uint64_t>& histogram, std::size_t size);

    [[nodiscard]] const std::vector<Rgb>& colours() const { return colours_; }
    // Index of the nearest palette colour; remembered per colour.
    [[nodiscard]] std::uint8_t index_of(std::uint32_t rgb);

private:
    std::vector<Rgb> colours_;
    std::unordered_map<std::uint32_t, std::uint8_t> lookup_;
};

}  // namespace asset_gen
