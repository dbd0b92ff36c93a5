#pragma once
// The GUI toolkit's backend of CanvasPainter: adds shapes to an ImDrawList, mapping every
// point, width, radius and font size through the canvas transform. Text is emitted glyph by
// glyph from the face's font, so that positions follow the canvas layout exactly and
// synthetic italics can lean the glyph quads.

#include <vector>

#include "canvas/font_faces.hpp"
#include "canvas/painter.hpp"

struct ImDrawList;

namespace canvas {

class ImGuiPainter final : public CanvasPainter {
public:
    // The initial clip is the draw list's clip rectangle in force.
    ImGuiPainter(ImDrawList& draw_list, const FontFaces& faces, CanvasTransform transform);
    ~ImGuiPainter() override;
    ImGuiPainter(const ImGuiPainter&) = delete;
    ImGuiPainter& operator=(const ImGuiPainter&) = delete;

    void push_clip(const Rect& r) override;
    void pop_clip() override;
    [[nodiscard]] Rect clip_rect() const override { return clips_.back(); }

    void line(Vec2 a, Vec2 b, float width, Rgba8 color) override;
    void polyline(std::span<const Vec2> points, bool closed, float width, Rgba8 color) override;
    void rect_filled(const Rect& r, float rounding, Rgba8 color) override;
    void rect_stroke(const Rect& r, float rounding, float width, Rgba8 color) override;
    void polygon_filled(std::span<const Vec2> points, Rgba8 color) override;
    void circle_stroke(Vec2 center, float radius, float width, Rgba8 color) override;
    void image(const resources::TextureHandle& texture, const Rect& r, Rgba8 tint) override;
    void text(const TextPiece& piece) override;

private:
    ImDrawList& dl_;
    const FontFaces& faces_;
    CanvasTransform t_;
    std::vector<Rect> clips_;  // drawing coordinates; the first is the draw list's own
    size_t pushed_ = 0;        // clip rectangles pushed onto the draw list by this painter
};

}  // namespace canvas
