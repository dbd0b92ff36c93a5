#pragma once
// CanvasPainter: the drawing operations of the canvas, in drawing coordinates. A backend maps
// every point, width, radius and font size through its CanvasTransform (the GUI toolkit's draw
// lists cannot transform what was added to them), so the painting code never sees screen
// points. Two backends exist: the GUI toolkit's draw list (imgui_painter.hpp) and a recording
// of the calls for tests (recording_painter.hpp).

#include <cstdint>
#include <span>
#include <string_view>

#include "canvas/font_face.hpp"
#include "canvas/geometry.hpp"
#include "resources/texture.hpp"
#include "util/rgba8.hpp"

namespace canvas {

using util::Rgba8;

// One piece of text in one style: glyphs advance from `origin`, the top-left of the line box
// (the baseline lies one ascent of the face below it).
struct TextPiece {
    FaceId face;
    float size = 0.0f;
    Vec2 origin;
    std::string_view text;  // UTF-8, one line
    Rgba8 color;
    bool slant = false;  // synthetic italic: glyph tops lean right
};

class CanvasPainter {
public:
    virtual ~CanvasPainter() = default;

    // Clip rectangles nest; each push intersects with the one in force.
    virtual void push_clip(const Rect& r) = 0;
    virtual void pop_clip() = 0;
    // The clip in force, in drawing coordinates. Painting code uses it to skip the parts of
    // long dashed lines that cannot show.
    [[nodiscard]] virtual Rect clip_rect() const = 0;

    virtual void line(Vec2 a, Vec2 b, float width, Rgba8 color) = 0;
    // Connected segments through the points; `closed` adds the segment from the last back to the
    // first.
    virtual void polyline(std::span<const Vec2> points, bool closed, float width, Rgba8 color) = 0;
    virtual void rect_filled(const Rect& r, float rounding, Rgba8 color) = 0;
    // The stroke lies on the middle of the rectangle's edge.
    virtual void rect_stroke(const Rect& r, float rounding, float width, Rgba8 color) = 0;
    // A closed convex polygon, filled, no stroke.
    virtual void polygon_filled(std::span<const Vec2> points, Rgba8 color) = 0;
    virtual void circle_stroke(Vec2 center, float radius, float width, Rgba8 color) = 0;
    // uv (0,0)-(1,1).
    virtual void image(const resources::TextureHandle& texture, const Rect& r, Rgba8 tint) = 0;
    virtual void text(const TextPiece& piece) = 0;
};

}  // namespace canvas
