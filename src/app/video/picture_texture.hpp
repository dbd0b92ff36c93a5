#pragma once
// The texture that shows the video backdrop's current picture: each frame the UI takes the
// newest picture the player published and uploads it (a sub-image update when the size and
// layout are unchanged), then draws it. A picture made for the displayed rectangle
// (picture_format.hpp) is copied onto the framebuffer 1:1, by the host before it clears
// the framebuffer where it can (copy_first), else in the draw list's order; any other is drawn
// as a scaled, filtered quad. Needs the UI thread's GL context; the texture goes with the
// object.

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "app/canvas/view.hpp"
#include "recording/video_frame_slot.hpp"

namespace app {

class VideoPictureTexture {
public:
    VideoPictureTexture() = default;
    ~VideoPictureTexture();
    VideoPictureTexture(const VideoPictureTexture&) = delete;
    VideoPictureTexture& operator=(const VideoPictureTexture&) = delete;

    // Uploads the slot's newest picture when it is newer than the one shown; true when it did.
    bool update(recording::VideoFrameSlot& slot);
    // Deletes the texture and forgets the picture.
    void reset();
    // Draws the picture into `list` on `points` (ImGui coordinates), which covers `framebuffer`
    // (pixels from the framebuffer's top left).
    void draw(ImDrawList* list, const RectF& points, const PixelRectI& framebuffer);
    // Runs this frame's 1:1 copy now, onto the bound draw framebuffer (whose viewport is set), so
    // that the draw list's copy does nothing, and returns the rectangle it covered. Nothing when
    // the frame has no 1:1 copy. For a caller that has not yet drawn into that rectangle in this
    // frame: the copy comes first.
    std::optional<PixelRectI> copy_first();

    [[nodiscard]] bool ready() const { return id_ != 0; }
    [[nodiscard]] ImTextureID imgui_id() const { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id_)); }
    // The picture's own pixels, as last taken (for tests and the benchmark).
    [[nodiscard]] const recording::VideoPicture& picture() const { return picture_; }

    // A copy of the texture onto the framebuffer, run by the renderer in the draw list's order.
    struct Copy {
        uint32_t framebuffer = 0;  // reads the texture; 0: nothing to copy
        PixelRectI to;
        bool done = false;  // already copied in this frame by copy_first
    };

private:
    recording::VideoPicture picture_;
    uint32_t id_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    recording::PictureLayout layout_ = recording::PictureLayout::RgbaTopDown;
    uint32_t read_framebuffer_ = 0;  // has the texture as its colour attachment
    Copy copy_;
};

}  // namespace app
