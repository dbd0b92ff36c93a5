/*
 * Lays out short texts as a single section in the label face and paints them relative to an anchor
 * point. Layout comes first, because the anchor offset depends on the measured width and height.
 */
#include "canvas/labels.hpp"

#include <limits>
#include <string>

#include "canvas/painter.hpp"

namespace canvas {

TextLayout layout_label(std::string_view text, float size, util::Rgba8 color, const GlyphMetrics& metrics) {
    LayoutJob job;
    job.text = std::string(text);
    job.wrap_width = std::numeric_limits<float>::infinity();
    // Empty text gets no section, so the layout job never carries one with an empty range.
    if (!job.text.empty()) {
        LayoutSection s;
        s.begin = 0;
        s.end = job.text.size();
        s.face = kLabelFace;
        s.size = size;
        s.color = color;
        job.sections.push_back(s);
    }
    return layout_job(std::move(job), metrics);
}

// With y pointing down, a 40 × 10 block anchored CenterBottom at (100, 50) starts at (80, 40).
Vec2 anchored_top_left(Vec2 at, Vec2 size, Anchor anchor) {
    switch (anchor) {
        case Anchor::LeftTop: return at;
        case Anchor::LeftBottom: return {at.x, at.y - size.y};
        case Anchor::CenterBottom: return {at.x - size.x * 0.5f, at.y - size.y};
        case Anchor::CenterCenter: return {at.x - size.x * 0.5f, at.y - size.y * 0.5f};
    }
    return at;
}

Rect paint_label(CanvasPainter& painter, const GlyphMetrics& metrics, std::string_view text, float size,
                 util::Rgba8 color, Vec2 at, Anchor anchor) {
    const TextLayout layout = layout_label(text, size, color, metrics);
    const Vec2 extent{layout.width, layout.height};
    const Vec2 top_left = anchored_top_left(at, extent, anchor);
    paint_text_layout(painter, layout, top_left);
    return Rect::from_min_size(top_left, extent);
}

}  // namespace canvas
