/*
 * Turns drawing calls made in canvas coordinates into primitives on the toolkit's draw list. Two
 * clip stacks move together: the painter's own in drawing coordinates, which clip_rect() answers
 * from, and the draw list's in screen coordinates. Lines, outlines and polygons are collected in
 * the draw list's current path and then stroked or filled, which empties the path for the next
 * shape. Text bypasses the path and writes one textured quad per visible glyph.
 */
#include "canvas/imgui_painter.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "canvas/rich_text_layout.hpp"

namespace canvas {

namespace {

ImU32 col32(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 iv(Vec2 p) { return {p.x, p.y}; }

// Lean of synthetic italics: horizontal shift per unit of height above the baseline.
constexpr float kSlant = 0.25f;

}  // namespace

ImGuiPainter::ImGuiPainter(ImDrawList& draw_list, const FontFaces& faces, CanvasTransform transform)
    : dl_(draw_list), faces_(faces), t_(transform) {
    // With an empty clip stack the rectangle in the draw list's current command header is used
    // instead.
    const ImVec4 c = dl_._ClipRectStack.Size ? dl_._ClipRectStack.back() : dl_._CmdHeader.ClipRect;
    const float s = t_.scale != 0.0f ? t_.scale : 1.0f;
    // Inverse of CanvasTransform::map, so later clips can be intersected in drawing coordinates:
    // with scale 2 and origin 10, a screen edge at 110 becomes (110 - 10) / 2 = 50. A scale of 0
    // was replaced by 1 above to keep the division defined.
    clips_.push_back({{(c.x - t_.origin.x) / s, (c.y - t_.origin.y) / s}, {(c.z - t_.origin.x) / s, (c.w - t_.origin.y) / s}});
}

// Clips still open are taken off the draw list, which outlives the painter, so that whatever is
// drawn next does not inherit them.
ImGuiPainter::~ImGuiPainter() {
    while (pushed_ > 0) pop_clip();
}

void ImGuiPainter::push_clip(const Rect& r) {
    const Rect c = intersect_clip(clips_.back(), r);
    clips_.push_back(c);
    const Rect m = t_.map(c);
    // The false stops the draw list from intersecting with its own current clip, because c already
    // is the intersection with the enclosing one.
    dl_.PushClipRect(iv(m.min), iv(m.max), false);
    ++pushed_;
}

void ImGuiPainter::pop_clip() {
    // An unmatched pop does nothing. The entry made by the constructor therefore stays, and
    // clips_.back() is valid for the painter's whole life.
    if (pushed_ == 0) return;
    dl_.PopClipRect();
    clips_.pop_back();
    --pushed_;
}

void ImGuiPainter::line(Vec2 a, Vec2 b, float width, Rgba8 color) {
    // The toolkit's AddLine moves both ends by half a pixel; the canvas places lines exactly.
    if (color.a == 0) return;
    dl_.PathLineTo(iv(t_.map(a)));
    dl_.PathLineTo(iv(t_.map(b)));
    dl_.PathStroke(col32(color), 0, t_.length(width));
}

void ImGuiPainter::polyline(std::span<const Vec2> points, bool closed, float width, Rgba8 color) {
    // Checked before any point is added: points left in the path without a stroke would become
    // part of the next shape.
    if (points.size() < 2 || color.a == 0) return;
    for (const Vec2& p : points) dl_.PathLineTo(iv(t_.map(p)));
    dl_.PathStroke(col32(color), closed ? ImDrawFlags_Closed : 0, t_.length(width));
}

void ImGuiPainter::rect_filled(const Rect& r, float rounding, Rgba8 color) {
    const Rect m = t_.map(r);
    dl_.AddRectFilled(iv(m.min), iv(m.max), col32(color), t_.length(rounding));
}

void ImGuiPainter::rect_stroke(const Rect& r, float rounding, float width, Rgba8 color) {
    // The toolkit's own rectangle stroke lies half a pixel inside; the canvas strokes the edge.
    const Rect m = t_.map(r);
    dl_.PathRect(iv(m.min), iv(m.max), t_.length(rounding));
    dl_.PathStroke(col32(color), ImDrawFlags_Closed, t_.length(width));
}

void ImGuiPainter::polygon_filled(std::span<const Vec2> points, Rgba8 color) {
    if (points.size() < 3) return;
    ImVector<ImVec2>& path = dl_._Path;
    // The path is filled by hand so that its winding can be measured and reversed in place.
    // Clearing it first keeps stray points out of the polygon, which must be convex for
    // PathFillConvex.
    path.resize(0);
    for (const Vec2& p : points) path.push_back(iv(t_.map(p)));
    // Anti-aliased filling needs clockwise points on the screen (y down): a positive area sum.
    float area = 0.0f;
    // The shoelace sum is twice the signed area, and only its sign matters. The modulo joins the
    // last point to the first. For (0,0), (1,0), (1,1) the terms are 0, 1 and 0, so the sum is 1
    // and the order is kept.
    for (int i = 0; i < path.Size; ++i) {
        const ImVec2& a = path[i];
        const ImVec2& b = path[(i + 1) % path.Size];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0.0f) std::reverse(path.begin(), path.end());
    dl_.PathFillConvex(col32(color));
}

void ImGuiPainter::circle_stroke(Vec2 center, float radius, float width, Rgba8 color) {
    // A segment count of 0 lets the toolkit choose one from the radius on the screen.
    dl_.AddCircle(iv(t_.map(center)), t_.length(radius), col32(color), 0, t_.length(width));
}

void ImGuiPainter::image(const resources::TextureHandle& texture, const Rect& r, Rgba8 tint) {
    const Rect m = t_.map(r);
    dl_.AddImage(texture.imgui_id(), iv(m.min), iv(m.max), ImVec2(0, 0), ImVec2(1, 1), col32(tint));
}

void ImGuiPainter::text(const TextPiece& piece) {
    ImFont* font = faces_.font(piece.face);
    if (!font || piece.text.empty() || font->FontSize <= 0.0f) return;
    const float size = t_.length(piece.size);
    // Written as a negation so that a size that is not a number is rejected along with zero and
    // negative ones.
    if (!(size > 0.0f)) return;
    // Glyph metrics are in pixels of the baked font size. A font baked at 20 and drawn at 30 has
    // all its offsets and advances multiplied by 1.5.
    const float s = size / font->FontSize;
    const Vec2 origin = t_.map(piece.origin);
    const float baseline = origin.y + std::round(font->Ascent) * s;
    const float lean = piece.slant ? kSlant : 0.0f;
    const ImVec4 clip = dl_._CmdHeader.ClipRect;
    const ImU32 col = col32(piece.color);
    // Skips text wholly above or below the clip before decoding any character. The half size added
    // at the bottom leaves room for glyphs that reach below the nominal height.
    if (origin.y > clip.w || origin.y + size * 1.5f < clip.y) return;

    // Glyph texture coordinates refer to the font's own atlas, so that texture has to be current
    // while the quads are added.
    dl_.PushTextureID(font->ContainerAtlas->TexID);
    float x = origin.x;
    for (size_t pos = 0; pos < piece.text.size();) {
        const CharStep step = next_char(piece.text, pos);
        pos = step.next;
        const char32_t c = step.code_point;
        // Code points above 0xFFFF are looked up as U+FFFD, the replacement character, instead of
        // being cut to 16 bits and showing an unrelated glyph.
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c <= 0xFFFF ? c : 0xFFFD));
        if (!g) continue;
        if (g->Visible) {
            const float x0 = x + g->X0 * s;
            const float x1 = x + g->X1 * s;
            const float y0 = origin.y + g->Y0 * s;
            const float y1 = origin.y + g->Y1 * s;
            // Shifts grow with the distance from the baseline: an edge 20 above it moves 5 to the
            // right, an edge 4 below it moves 1 to the left.
            const float top_shift = lean * (baseline - y0);
            const float bottom_shift = lean * (baseline - y1);
            if (x0 + std::min(top_shift, bottom_shift) <= clip.z && x1 + std::max(top_shift, bottom_shift) >= clip.x) {
                dl_.PrimReserve(6, 4);
                dl_.PrimQuadUV(ImVec2(x0 + top_shift, y0), ImVec2(x1 + top_shift, y0), ImVec2(x1 + bottom_shift, y1),
                               ImVec2(x0 + bottom_shift, y1), ImVec2(g->U0, g->V0), ImVec2(g->U1, g->V0),
                               ImVec2(g->U1, g->V1), ImVec2(g->U0, g->V1), col);
            }
        }
        // Glyphs that are invisible, such as spaces, or clipped away still move the pen. The lean
        // does not enter the advance, so slanted text keeps its laid-out width.
        x += g->AdvanceX * s;
    }
    dl_.PopTextureID();
}

}  // namespace canvas
