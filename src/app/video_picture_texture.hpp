#pragma once
// The texture that shows the video backdrop's current picture: each frame the UI takes the
// newest picture the player published and uploads it (a sub-image update when the size is
// unchanged). Needs the UI thread's GL context; the texture goes with the object.

#include <cstdint>

#include <imgui.h>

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

    [[nodiscard]] bool ready() const { return id_ != 0; }
    [[nodiscard]] ImTextureID imgui_id() const { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id_)); }
    // The picture's own pixels, as last taken (for tests and the benchmark).
    [[nodiscard]] const recording::VideoPicture& picture() const { return picture_; }

private:
    recording::VideoPicture picture_;
    uint32_t id_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace app
