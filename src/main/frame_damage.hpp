#pragma once
// What a frame must draw anew when the window's back buffer still holds the previous frame after
// a swap (Mesa's software renderer copies its back buffer to the window and keeps it). There a
// frame that changes little — a playing video under an unchanged interface — would shade every
// pixel of the interface again on the CPU; instead the frame's draw data is compared with the
// previous frame's and only the rectangle around what differs is cleared and drawn, with every
// command's clip rectangle cut to it. Pixels outside it are left as the previous frame drew them,
// which is what drawing them again would give: every command that reaches them is the same, in
// the same order.
//
// What may change without showing in the draw data is drawn anew every frame: a command that
// samples any texture but the font atlas (pictures, animations, the video at another size), a
// draw callback (inside its command's clip rectangle, which therefore must bound what it draws),
// and the rectangle the frame filled before the clear (draw_first). The font atlas only gains
// pixels where nothing has sampled it yet (icons placed into reserved rectangles); a new atlas
// texture draws the whole frame.
//
// Cut only where the frame's pixels map 1:1 to the framebuffer (scale 1, origin 0, the display
// the size of the framebuffer), so that cut clip rectangles give the very scissor boxes the
// renderer would have set.
//
// The same comparison tells the frame loop whether a frame drew what the one before it drew,
// on any renderer: a picture that still changes after a wake-up needs more frames before the
// loop may wait again.

#include <array>
#include <optional>
#include <vector>

#include <imgui.h>

#include "app/canvas/view.hpp"

namespace qrv_main {

struct FrameDamageInput {
    int width = 0;   // framebuffer pixels
    int height = 0;
    std::array<float, 4> clear_color{};
    std::optional<app::PixelRectI> covered;  // filled before the clear (pixels from the top left)
    ImTextureID fonts = nullptr;             // the font atlas's texture
};

class FrameDamage {
public:
    // The rectangle of the framebuffer (pixels from the top left) that this frame must clear and
    // draw, given `draw` and the previous frame; empty when nothing changed, the whole
    // framebuffer for the first frame, whenever the frames cannot be compared and for the first
    // two frames at a new framebuffer size. Remembers this frame for the next call.
    [[nodiscard]] app::PixelRectI next(const ImDrawData& draw, const FrameDamageInput& in);
    // Whether the frame last given to next() draws what the one before it drew: the same draw
    // data at the same display geometry, clear colour, font atlas and first-drawn rectangle.
    // What samples a picture counts as the same when its draw data is: a picture that changes
    // under it asks for its own frames. False after the first frame and after reset().
    [[nodiscard]] bool unchanged() const { return unchanged_; }
    // The next frame is drawn whole.
    void reset() { valid_ = false; }

    // One draw list as it was rendered.
    struct List {
        std::vector<ImDrawCmd> cmds;
        std::vector<ImDrawIdx> idx;
        std::vector<ImDrawVert> vtx;
    };

private:
    bool valid_ = false;
    bool unchanged_ = false;
    int whole_frames_ = 0;  // frames still to draw whole after a change of size
    FrameDamageInput last_;
    ImVec2 display_pos_, display_size_, framebuffer_scale_;
    std::vector<List> lists_;
};

// Cuts every drawing command of `draw` to `rect` (framebuffer pixels from the top left of a
// framebuffer `height` pixels high, as above): its scissor box becomes the part of the one it had
// inside `rect`, and a command with nothing left is skipped by the renderer.
void clip_draw_data(ImDrawData& draw, const app::PixelRectI& rect, int height);

}  // namespace qrv_main
