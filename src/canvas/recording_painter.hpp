#pragma once
// A CanvasPainter that records its calls, for tests that check what the canvas paints without
// a window. Points, widths, radii and font sizes are recorded after the transform, as a
// screen backend would receive them.

#include <cstddef>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "canvas/painter.hpp"

namespace canvas {

struct PaintedLine {
    Vec2 a, b;
    float width;
    Rgba8 color;
};
struct PaintedPolyline {
    std::vector<Vec2> points;
    bool closed;
    float width;
    Rgba8 color;
};
struct PaintedRectFilled {
    Rect rect;
    float rounding;
    Rgba8 color;
};
struct PaintedRectStroke {
    Rect rect;
    float rounding;
    float width;
    Rgba8 color;
};
struct PaintedPolygon {
    std::vector<Vec2> points;
    Rgba8 color;
};
struct PaintedCircle {
    Vec2 center;
    float radius;
    float width;
    Rgba8 color;
};
struct PaintedImage {
    void* texture;
    Rect rect;
    Rgba8 tint;
};
struct PaintedText {
    FaceId face;
    float size;
    Vec2 origin;
    std::string text;
    Rgba8 color;
    bool slant;
};
struct PushedClip {
    Rect rect;  // the clip in force after the push
};
struct PoppedClip {};

using PaintCommand = std::variant<PaintedLine, PaintedPolyline, PaintedRectFilled, PaintedRectStroke, PaintedPolygon, PaintedCircle,
                                  PaintedImage, PaintedText, PushedClip, PoppedClip>;

class RecordingPainter final : public CanvasPainter {
public:
    static constexpr float kUnbounded = std::numeric_limits<float>::max();

    explicit RecordingPainter(CanvasTransform transform = {},
                              Rect clip = {{-kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded}});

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

    std::vector<PaintCommand> commands;

    // The recorded commands of one kind, in order.
    template <class T>
    [[nodiscard]] std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& c : commands) {
            if (const T* v = std::get_if<T>(&c)) out.push_back(*v);
        }
        return out;
    }
    // The texts painted, in order.
    [[nodiscard]] std::vector<std::string> texts() const;
    void clear() { commands.clear(); }

private:
    CanvasTransform t_;
    std::vector<Rect> clips_;  // drawing coordinates
};

}  // namespace canvas
