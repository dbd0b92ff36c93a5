#include "main/frame_damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace qrv_main {

namespace {

// A rectangle of pixels [x0, x1) × [y0, y1), rows from the top; empty when either side is.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const Box& b) {
        if (b.empty()) return;
        if (empty()) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    [[nodiscard]] Box cut(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
};

Box box_of(const app::PixelRectI& r) { return {r.x, r.y, r.x + std::max(0, r.w), r.y + std::max(0, r.h)}; }

// Coordinates beyond this are taken as "anywhere".
constexpr float kFar = 1.0e7f;

// The scissor box the OpenGL renderer sets for a clip rectangle (its own arithmetic, with the
// display at 0,0 and scale 1), turned to rows from the top.
Box scissor_of(const ImVec4& clip, int height) {
    if (!(std::abs(clip.x) < kFar && std::abs(clip.y) < kFar && std::abs(clip.z) < kFar && std::abs(clip.w) < kFar)) {
        return {-static_cast<int>(kFar), -static_cast<int>(kFar), static_cast<int>(kFar), static_cast<int>(kFar)};
    }
    if (clip.z <= clip.x || clip.w <= clip.y) return {};
    const int x = static_cast<int>(clip.x);
    const int y = static_cast<int>(static_cast<float>(height) - clip.w);
    const int w = static_cast<int>(clip.z - clip.x);
    const int h = static_cast<int>(clip.w - clip.y);
    return {x, height - (y + h), x + w, height - y};
}

// What a list draws, or may draw, on the framebuffer.
struct ListView {
    std::span<const ImDrawCmd> cmds;
    std::span<const ImDrawIdx> idx;
    std::span<const ImDrawVert> vtx;
};

ListView view_of(const ImDrawList& l) {
    return {{l.CmdBuffer.Data, static_cast<size_t>(l.CmdBuffer.Size)},
            {l.IdxBuffer.Data, static_cast<size_t>(l.IdxBuffer.Size)},
            {l.VtxBuffer.Data, static_cast<size_t>(l.VtxBuffer.Size)}};
}
ListView view_of(const FrameDamage::List& l) { return {l.cmds, l.idx, l.vtx}; }

// The pixels one command can touch: its scissor box, cut to its triangles' bounds (widened by a
// pixel); anywhere when its indices do not fit its list.
Box command_box(const ListView& l, const ImDrawCmd& c, int height) {
    const Box scissor = scissor_of(c.ClipRect, height);
    if (c.UserCallback != nullptr || scissor.empty()) return scissor;
    if (size_t{c.IdxOffset} + c.ElemCount > l.idx.size()) return scissor;
    float x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
    for (const ImDrawIdx i : l.idx.subspan(c.IdxOffset, c.ElemCount)) {
        const size_t v = size_t{c.VtxOffset} + i;
        if (v >= l.vtx.size()) return scissor;
        const ImVec2 p = l.vtx[v].pos;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (x1 < x0 || y1 < y0) return {};
    // NaN and far-off vertices fail the comparisons and leave the scissor box alone.
    const Box drawn{static_cast<int>(std::floor(std::max(x0, -kFar))) - 1,
                    static_cast<int>(std::floor(std::max(y0, -kFar))) - 1,
                    static_cast<int>(std::ceil(std::min(x1, kFar))) + 1,
                    static_cast<int>(std::ceil(std::min(y1, kFar))) + 1};
    return scissor.cut(drawn);
}

// Whether what a command draws can change without the draw data changing: it samples a texture
// other than the font atlas, or it is a callback other than the renderer's state reset.
bool volatile_command(const ImDrawCmd& c, ImTextureID fonts) {
    if (c.UserCallback != nullptr) return c.UserCallback != ImDrawCallback_ResetRenderState;
    return c.ElemCount > 0 && c.TextureId != fonts;
}

void add_list(Box& to, const ListView& l, int height) {
    for (const ImDrawCmd& c : l.cmds) {
        if (c.UserCallback != ImDrawCallback_ResetRenderState) to.add(command_box(l, c, height));
    }
}

void add_volatile(Box& to, const ListView& l, int height, ImTextureID fonts) {
    for (const ImDrawCmd& c : l.cmds) {
        if (volatile_command(c, fonts)) to.add(command_box(l, c, height));
    }
}

bool same_command(const ImDrawCmd& a, const ImDrawCmd& b) {
    return std::memcmp(&a.ClipRect, &b.ClipRect, sizeof a.ClipRect) == 0 && a.TextureId == b.TextureId &&
           a.VtxOffset == b.VtxOffset && a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount &&
           a.UserCallback == b.UserCallback && a.UserCallbackData == b.UserCallbackData;
}

template <typename T>
bool same_bytes(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool same_list(const ListView& a, const ListView& b) {
    return std::ranges::equal(a.cmds, b.cmds, same_command) && same_bytes(a.idx, b.idx) && same_bytes(a.vtx, b.vtx);
}

bool comparable(const FrameDamageInput& a, const FrameDamageInput& b) {
    return a.width == b.width && a.height == b.height && a.clear_color == b.clear_color && a.fonts == b.fonts;
}

// Whether the draw data's points are the framebuffer's pixels.
bool one_to_one(const ImDrawData& d, const FrameDamageInput& in) {
    return d.DisplayPos.x == 0.0f && d.DisplayPos.y == 0.0f && d.FramebufferScale.x == 1.0f &&
           d.FramebufferScale.y == 1.0f && static_cast<int>(d.DisplaySize.x) == in.width &&
           static_cast<int>(d.DisplaySize.y) == in.height;
}

bool same_point(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// Frames drawn whole after the framebuffer's size changed, that one included. The renderer may
// give its back buffer the new size only at the swap after the window system reported it: the
// frame after that starts in a buffer that holds nothing of the frame before.
constexpr int kWholeFramesAfterResize = 2;

}  // namespace

app::PixelRectI FrameDamage::next(const ImDrawData& draw, const FrameDamageInput& in) {
    const Box whole{0, 0, in.width, in.height};
    // Both frames put their points on the framebuffer alike; the rectangles of what changed are
    // worked out only where points are pixels.
    const bool same_geometry = valid_ && comparable(last_, in) && same_point(draw.DisplayPos, display_pos_) &&
                               same_point(draw.DisplaySize, display_size_) &&
                               same_point(draw.FramebufferScale, framebuffer_scale_);
    if (valid_ && (last_.width != in.width || last_.height != in.height)) whole_frames_ = kWholeFramesAfterResize;
    const bool whole_frame = whole_frames_ > 0;
    if (whole_frame) --whole_frames_;
    const bool compare = same_geometry && one_to_one(draw, in) && !whole_frame;
    const size_t count = static_cast<size_t>(std::max(0, draw.CmdListsCount));
    bool same = same_geometry && last_.covered == in.covered && lists_.size() == count;
    Box changed;
    if (compare) {
        if (last_.covered) changed.add(box_of(*last_.covered));
        if (in.covered) changed.add(box_of(*in.covered));
    }
    if (same_geometry) {
        const size_t lists = std::max(lists_.size(), count);
        for (size_t i = 0; i < lists; ++i) {
            const bool old_here = i < lists_.size();
            const bool new_here = i < count;
            if (old_here && new_here && same_list(view_of(lists_[i]), view_of(*draw.CmdLists[i]))) {
                if (compare) add_volatile(changed, view_of(*draw.CmdLists[i]), in.height, in.fonts);
                continue;
            }
            same = false;
            if (!compare) break;
            if (old_here) add_list(changed, view_of(lists_[i]), in.height);
            if (new_here) add_list(changed, view_of(*draw.CmdLists[i]), in.height);
        }
    }
    unchanged_ = same;

    // Remembered as rendered, before any cut.
    lists_.resize(count);
    for (size_t i = 0; i < lists_.size(); ++i) {
        const ListView v = view_of(*draw.CmdLists[i]);
        lists_[i].cmds.assign(v.cmds.begin(), v.cmds.end());
        lists_[i].idx.assign(v.idx.begin(), v.idx.end());
        lists_[i].vtx.assign(v.vtx.begin(), v.vtx.end());
    }
    last_ = in;
    display_pos_ = draw.DisplayPos;
    display_size_ = draw.DisplaySize;
    framebuffer_scale_ = draw.FramebufferScale;
    valid_ = true;

    const Box out = compare ? changed.cut(whole) : whole;
    if (out.empty()) return {};
    return {out.x0, out.y0, out.x1 - out.x0, out.y1 - out.y0};
}

void clip_draw_data(ImDrawData& draw, const app::PixelRectI& rect, int height) {
    const Box keep = box_of(rect);
    for (int i = 0; i < draw.CmdListsCount; ++i) {
        for (ImDrawCmd& c : draw.CmdLists[i]->CmdBuffer) {
            if (c.UserCallback != nullptr) continue;
            const Box b = scissor_of(c.ClipRect, height).cut(keep);
            // Whole numbers below 2^24 are exact in a float: the renderer's arithmetic gives back
            // exactly this box.
            c.ClipRect = b.empty() ? ImVec4(0.0f, 0.0f, 0.0f, 0.0f)
                                   : ImVec4(static_cast<float>(b.x0), static_cast<float>(b.y0),
                                            static_cast<float>(b.x1), static_cast<float>(b.y1));
        }
    }
}

}  // namespace qrv_main
