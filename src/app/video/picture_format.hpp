#pragma once
// How the video backdrop's pictures reach the screen. A GPU scales and filters the video's own
// picture while it draws it. A software renderer (Mesa's llvmpipe on a PC without a GPU driver)
// would spend most of a frame's CPU shading that scaled quad pixel by pixel, so there the player
// converts each picture on its own thread to the displayed size and to the window's own pixel
// layout (B, G, R, A, rows from the top), and the frame copies it onto the screen 1:1, which
// such a renderer does as a plain memory copy.

#include <string_view>

#include "app/canvas/view.hpp"
#include "recording/video_frame_slot.hpp"

namespace app {

// Whether a GL_RENDERER text names a renderer that shades on the CPU.
[[nodiscard]] bool software_renderer(std::string_view gl_renderer);

// The pictures to ask the player for while the video shows on `displayed` (framebuffer pixels):
// the video's own size for a GPU; the displayed size, top-down BGRA, for a software renderer
// (the video's own size when the rectangle is empty or too large for a picture).
[[nodiscard]] recording::PictureFormat video_picture_format(bool software, const PixelRectI& displayed);

// Whether `picture` is made for `displayed`, so that it is copied 1:1 instead of drawn scaled
// (right after a resize the picture of the old size still shows once, scaled).
[[nodiscard]] bool copies_one_to_one(const recording::VideoPicture& picture, const PixelRectI& displayed);

}  // namespace app
