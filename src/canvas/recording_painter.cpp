/*
 * Turns painter calls into a list of commands that can be inspected afterwards. Geometry is mapped
 * through the transform as it is recorded, while the clip stack stays in drawing coordinates so
 * that clip_rect() answers in the caller's units. Clearing the commands leaves that stack as it
 * is.
 */
#include "canvas/recording_painter.hpp"

namespace canvas {

// The initial clip is the bottom of the stack, which clip_rect() relies on being there.
RecordingPainter::RecordingPainter(CanvasTransform transform, Rect clip) : t_(transform) { clips_.push_back(clip); }

void RecordingPainter::push_clip(const Rect& r) {
    // Intersected before mapping, so the record holds the clip in force and not the rectangle
    // passed in.
    clips_.push_back(intersect_clip(clips_.back(), r));
    commands.emplace_back(PushedClip{t_.map(clips_.back())});
}

void RecordingPainter::pop_clip() {
    // The initial clip stays even after a surplus pop, though the pop is still recorded.
    if (clips_.size() > 1) clips_.pop_back();
    commands.emplace_back(PoppedClip{});
}

void RecordingPainter::line(Vec2 a, Vec2 b, float width, Rgba8 color) {
    commands.emplace_back(PaintedLine{t_.map(a), t_.map(b), t_.length(width), color});
}

void RecordingPainter::polyline(std::span<const Vec2> points, bool closed, float width, Rgba8 color) {
    PaintedPolyline p{{}, closed, t_.length(width), color};
    for (const Vec2& v : points) p.points.push_back(t_.map(v));
    commands.emplace_back(std::move(p));
}

void RecordingPainter::rect_filled(const Rect& r, float rounding, Rgba8 color) {
    commands.emplace_back(PaintedRectFilled{t_.map(r), t_.length(rounding), color});
}

void RecordingPainter::rect_stroke(const Rect& r, float rounding, float width, Rgba8 color) {
    commands.emplace_back(PaintedRectStroke{t_.map(r), t_.length(rounding), t_.length(width), color});
}

void RecordingPainter::polygon_filled(std::span<const Vec2> points, Rgba8 color) {
    PaintedPolygon p{{}, color};
    for (const Vec2& v : points) p.points.push_back(t_.map(v));
    commands.emplace_back(std::move(p));
}

void RecordingPainter::circle_stroke(Vec2 center, float radius, float width, Rgba8 color) {
    commands.emplace_back(PaintedCircle{t_.map(center), t_.length(radius), t_.length(width), color});
}

void RecordingPainter::image(const resources::TextureHandle& texture, const Rect& r, Rgba8 tint) {
    commands.emplace_back(PaintedImage{texture.imgui_id(), t_.map(r), tint});
}

void RecordingPainter::text(const TextPiece& piece) {
    // The text is copied into a string because the piece holds a view that may not outlive the
    // call.
    commands.emplace_back(
        PaintedText{piece.face, t_.length(piece.size), t_.map(piece.origin), std::string(piece.text), piece.color, piece.slant});
}

std::vector<std::string> RecordingPainter::texts() const {
    std::vector<std::string> out;
    for (const auto& t : all<PaintedText>()) out.push_back(t.text);
    return out;
}

}  // namespace canvas
