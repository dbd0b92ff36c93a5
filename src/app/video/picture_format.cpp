/*
 * Decides from the renderer's name and the displayed rectangle which picture format to request,
 * then checks whether a given picture fits that rectangle exactly.
 */
#include "app/video/picture_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace app {

bool software_renderer(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 3> kSoftware{"llvmpipe", "softpipe", "software rasterizer"};
    return std::ranges::any_of(kSoftware, [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

recording::PictureFormat video_picture_format(bool software, const PixelRectI& displayed) {
    using recording::kMaxPictureSide;
    // Signed sizes are checked before the casts below, where -1 would become a huge width.
    if (!software || displayed.w <= 0 || displayed.h <= 0 || displayed.w > static_cast<int32_t>(kMaxPictureSide) ||
        displayed.h > static_cast<int32_t>(kMaxPictureSide)) {
        return {};
    }
    return {static_cast<uint32_t>(displayed.w), static_cast<uint32_t>(displayed.h),
            recording::PictureLayout::BgraTopDown};
}

// The layout must match as well as the size: a 1280x720 BgraTopDown picture fits a 1280x720
// rectangle, but not one 1281 wide.
bool copies_one_to_one(const recording::VideoPicture& picture, const PixelRectI& displayed) {
    return picture.layout == recording::PictureLayout::BgraTopDown && displayed.w > 0 && displayed.h > 0 &&
           picture.width == static_cast<uint32_t>(displayed.w) && picture.height == static_cast<uint32_t>(displayed.h);
}

}  // namespace app
