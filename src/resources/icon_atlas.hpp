#pragma once
// Room for the icons drawn in every frame inside the GUI's font texture. The toolkit draws a
// button's frame and its text from that texture; an icon from a texture of its own splits the
// draw list at each icon, and a software renderer pays far more for each switch than for the
// icon's pixels. Icons placed here draw from the same texture, so a row of icon buttons is one
// draw command.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/icon_texture.hpp"
#include "resources/image.hpp"

struct ImFontAtlas;

namespace resources {

class IconAtlas {
public:
    // Reserves a square of `side` pixels with a one-pixel border for each of `names` in `fonts`,
    // which places them when it is next built. `fonts` must outlive the atlas.
    IconAtlas(ImFontAtlas& fonts, std::span<const std::string> names, std::uint32_t side);

    // Copies `image` into the square of `name` in the font texture, its outermost pixels
    // repeated into the border, so that filtering at the icon's edge reads what it reads from a
    // texture of its own. Needs the UI thread's GL context. Nothing when `name` has no square,
    // the image is not of its size, or the font texture has not been made yet.
    [[nodiscard]] std::optional<IconTexture> place(std::string_view name, const RgbaImage& image);

    [[nodiscard]] std::uint32_t side() const { return side_; }

private:
    ImFontAtlas* fonts_;
    std::uint32_t side_;
    std::map<std::string, int, std::less<>> rects_;  // icon name to the atlas's custom rectangle
};

// `image` with a one-pixel border that repeats its outermost pixels (corners included).
[[nodiscard]] RgbaImage with_repeated_border(const RgbaImage& image);

}  // namespace resources
