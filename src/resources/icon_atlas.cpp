/*
 * Reserves squares in the ImGui font atlas and later writes icon pixels into them. The constructor
 * must run before the atlas is built, because the build gives the squares their positions; place
 * works only after that and once the font texture has its GL name. It adds a border to the image,
 * uploads it over the reserved square and returns texture coordinates that leave the border out.
 */
#include "resources/icon_atlas.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <GL/gl.h>
#include <imgui.h>

namespace resources {

namespace {

// with_repeated_border writes exactly one pixel at each end of a row, so a wider border needs more
// than a new value here.
constexpr std::uint32_t kBorder = 1;

}  // namespace

IconAtlas::IconAtlas(ImFontAtlas& fonts, std::span<const std::string> names, std::uint32_t side)
    : fonts_(&fonts), side_(side) {
    const std::uint32_t outer = side + 2 * kBorder;
    // ImGui stores rectangle sizes as unsigned short. After this return no name has a square, so
    // place gives nothing for each of them.
    if (side == 0 || outer > std::numeric_limits<unsigned short>::max()) return;
    for (const std::string& name : names) {
        // A repeated name keeps its first square instead of taking up more of the texture.
        if (rects_.contains(name)) continue;
        const int index = fonts.AddCustomRectRegular(static_cast<int>(outer), static_cast<int>(outer));
        if (index >= 0) rects_.emplace(name, index);
    }
}

RgbaImage with_repeated_border(const RgbaImage& image) {
    RgbaImage out;
    out.width = image.width + 2 * kBorder;
    out.height = image.height + 2 * kBorder;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // An empty image has no outermost pixel to repeat, so the frame stays transparent black.
    if (image.width == 0 || image.height == 0) return out;
    const std::size_t in_row = static_cast<std::size_t>(image.width) * 4;
    const std::size_t out_row = static_cast<std::size_t>(out.width) * 4;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // Output rows outside the image take its nearest row: for a height of 30, rows 0 and 1
        // read source row 0, and rows 30 and 31 read source row 29.
        const std::uint32_t from = std::clamp<std::uint32_t>(y, kBorder, image.height) - kBorder;
        const std::uint8_t* src = image.pixels.data() + from * in_row;
        std::uint8_t* dst = out.pixels.data() + y * out_row;
        std::memcpy(dst, src, 4);
        std::memcpy(dst + 4, src, in_row);
        std::memcpy(dst + 4 + in_row, src + in_row - 4, 4);
    }
    return out;
}

std::optional<IconTexture> IconAtlas::place(std::string_view name, const RgbaImage& image) {
    const auto it = rects_.find(name);
    if (it == rects_.end() || image.width != side_ || image.height != side_ ||
        image.pixels.size() != static_cast<std::size_t>(side_) * side_ * 4) {
        return std::nullopt;
    }
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(fonts_->TexID));
    // The texture name is 0 until a renderer has uploaded the atlas, and an index past the end
    // means the atlas's rectangles were cleared after the constructor ran.
    if (!fonts_->IsBuilt() || texture == 0 || it->second >= fonts_->CustomRects.Size) return std::nullopt;
    const ImFontAtlasCustomRect* rect = fonts_->GetCustomRectByIndex(it->second);
    if (!rect->IsPacked() || rect->Width != side_ + 2 * kBorder || rect->Height != side_ + 2 * kBorder) {
        return std::nullopt;
    }

    const RgbaImage framed = with_repeated_border(image);
    // The binding and the alignment are put back after the upload, so that GL code around this
    // call finds them as it left them.
    GLint previous = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect->X, rect->Y, static_cast<GLsizei>(framed.width),
                    static_cast<GLsizei>(framed.height), GL_RGBA, GL_UNSIGNED_BYTE, framed.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));

    // The icon's own pixels, inside the border.
    const ImVec2 scale = fonts_->TexUvScale;
    IconTexture out;
    out.texture = TextureHandle(texture, static_cast<std::uint32_t>(fonts_->TexWidth),
                                static_cast<std::uint32_t>(fonts_->TexHeight), "toolbar_" + std::string(name), {});
    // With the square at x 10, a side of 60 and a texture 512 wide, u runs from 11/512 to 71/512.
    out.uv0 = {static_cast<float>(rect->X + kBorder) * scale.x, static_cast<float>(rect->Y + kBorder) * scale.y};
    out.uv1 = {static_cast<float>(rect->X + kBorder + side_) * scale.x,
               static_cast<float>(rect->Y + kBorder + side_) * scale.y};
    return out;
}

}  // namespace resources
