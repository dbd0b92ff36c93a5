/*
 * Turns annotations into painter calls: lines, polygons, outlines and laid-out text. Arrow and
 * circle geometry is computed in double and narrowed to float just before painting. Arrows,
 * circles and text boxes each paint their content first and their selection or hover frame last,
 * through one shared helper. Painting a text box also writes its measured height back into the
 * element, so it is not a read-only pass.
 */
#include "canvas/element_painting.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "canvas/colors.hpp"
#include "canvas/labels.hpp"
#include "canvas/rich_text_layout.hpp"
#include "canvas/selection_frame.hpp"
#include "canvas/text_layout_cache.hpp"
#include "elements/text_box_edit.hpp"

namespace canvas {

namespace {

// The defaults here apply to elements that store no colour, size or stroke width of their own.
constexpr Rgba8 kDefaultArrowColor{255, 255, 0, 255};
constexpr uint16_t kDefaultArrowSize = 14;
constexpr Rgba8 kDefaultCircleColor{0, 255, 0, 255};
constexpr float kDefaultCircleStroke = 2.0f;
constexpr Rgba8 kTextSelectionColor = premultiplied(80, 130, 200, 120);
constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kHintFill = premultiplied(255, 255, 255, 200);
// Control-point factor of a cubic Bézier quarter of an ellipse.
constexpr double kBezierQuarter = 0.5522848;
constexpr int kSegmentsPerQuarter = 16;

// Paints nothing for FrameState::None, so callers pass their state without checking it.
void frame_if(PaintContext& ctx, FrameState frame, const Rect& r) {
    if (frame == FrameState::Selected) paint_selection_frame(ctx.painter, r, kSelectedFrameColor);
    else if (frame == FrameState::Hovered) paint_selection_frame(ctx.painter, r, kHoveredFrameColor);
}

// Float holds every whole number only up to 16,777,216, so positions far from the origin are
// worked out in double and rounded once, by to_f.
struct DVec2 {
    double x;
    double y;
};

DVec2 cubic(DVec2 p0, DVec2 p1, DVec2 p2, DVec2 p3, double t) {
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Vec2 to_f(DVec2 p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

FrameState frame_state(size_t index, std::optional<size_t> selected, std::optional<size_t> hovered) {
    // An empty optional equals no index, so no separate check for a value is needed.
    if (selected == index) return FrameState::Selected;
    if (hovered == index) return FrameState::Hovered;
    return FrameState::None;
}

// The shaft ends where the head begins, so it does not show past the tip. From (0, 0) to (100, 0)
// at size 14, the base is (86, 0), the head's corners are (100, 0), (86, -7) and (86, 7), and the
// shaft is 1.4 wide.
void paint_arrow(PaintContext& ctx, const elements::Arrow& a, FrameState frame) {
    const double x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    const double length = std::hypot(x2 - x1, y2 - y1);
    // Guards the divisions by length below. An arrow shorter than 1 paints nothing, its frame
    // included; the negated test also rejects NaN.
    if (!(length >= 1.0)) return;
    const double s = a.size.value_or(kDefaultArrowSize);
    const Rgba8 color = a.color.value_or(kDefaultArrowColor);
    const double ux = (x2 - x1) / length;
    const double uy = (y2 - y1) / length;
    const DVec2 base{x1 + ux * (length - s), y1 + uy * (length - s)};
    const double h = s / 2.0;
    ctx.painter.line(to_f({x1, y1}), to_f(base), static_cast<float>(0.1 * s), color);
    const std::array<Vec2, 3> head{to_f({x2, y2}), to_f({base.x + uy * h, base.y - ux * h}),
                                   to_f({base.x - uy * h, base.y + ux * h})};
    ctx.painter.polygon_filled(head, color);
    // An arrow can point in any direction, so the corners are sorted before the margin of 6 is
    // added.
    frame_if(ctx, frame,
             {to_f({std::min(x1, x2) - 6.0, std::min(y1, y2) - 6.0}), to_f({std::max(x1, x2) + 6.0, std::max(y1, y2) + 6.0})});
}

bool circle_is_round(const elements::Circle& c) {
    return std::fabs(std::fabs(static_cast<double>(c.width)) - std::fabs(static_cast<double>(c.height))) < 2.0;
}

void paint_circle(PaintContext& ctx, const elements::Circle& c, FrameState frame) {
    const double w = c.width, h = c.height;
    // A negative width or height extends left or up from the stored point. With x = 100 and width
    // = -40, the left edge is 60, the radius 20 and the centre 80.
    const DVec2 m{c.x + std::min(w, 0.0), c.y + std::min(h, 0.0)};
    const DVec2 r{std::fabs(w) / 2.0, std::fabs(h) / 2.0};
    const DVec2 center{m.x + r.x, m.y + r.y};
    const float stroke = c.stroke_width.value_or(kDefaultCircleStroke);
    const Rgba8 color = c.color.value_or(kDefaultCircleColor);
    if (circle_is_round(c)) {
        ctx.painter.circle_stroke(to_f(center), static_cast<float>(std::fabs(w) / 2.0), stroke, color);
    } else {
        // Four quarters from one axis point to the next, each flattened into 16 segments: one
        // closed outline of 64 segments.
        const std::array<DVec2, 5> axis{DVec2{center.x + r.x, center.y}, DVec2{center.x, center.y + r.y},
                                        DVec2{center.x - r.x, center.y}, DVec2{center.x, center.y - r.y},
                                        DVec2{center.x + r.x, center.y}};
        // Filled completely by the loops below, 4 × 16 points. The first axis point is repeated as
        // the fifth so that the last quarter needs no special case.
        std::array<Vec2, 4 * kSegmentsPerQuarter> outline;
        size_t n = 0;
        for (size_t q = 0; q < 4; ++q) {
            const DVec2 p0 = axis[q];
            const DVec2 p3 = axis[q + 1];
            // Tangent at an axis point runs parallel to the other axis.
            const DVec2 p1{p0.x + (p3.x - center.x) * kBezierQuarter, p0.y + (p3.y - center.y) * kBezierQuarter};
            // With centre (0, 0) and radii 10 and 5, the quarter from (10, 0) to (0, 5) gets p1 =
            // (10, 2.76) and p2 = (5.52, 5).
            const DVec2 p2{p3.x + (p0.x - center.x) * kBezierQuarter, p3.y + (p0.y - center.y) * kBezierQuarter};
            // The points at t = 0/16 … 15/16; t = 16/16 is the next quarter's first point.
            for (int i = 0; i < kSegmentsPerQuarter; ++i) {
                outline[n++] = to_f(cubic(p0, p1, p2, p3, static_cast<double>(i) / kSegmentsPerQuarter));
            }
        }
        ctx.painter.polyline(outline, true, stroke, color);
    }
    frame_if(ctx, frame, {to_f({center.x - r.x - 6.0, center.y - r.y - 6.0}), to_f({center.x + r.x + 6.0, center.y + r.y + 6.0})});
}

void paint_text_box(PaintContext& ctx, elements::TextBox& box, const TextBoxPaintState& state) {
    // Declared outside the expression so that a layout made without a cache lives as long as the
    // reference to it.
    TextLayout fresh;
    const TextLayout& layout = ctx.text_layouts ? ctx.text_layouts->layout(state.index, box, ctx.metrics)
                                                : (fresh = layout_text_box(box, ctx.metrics));
    const Vec2 origin{static_cast<float>(box.x), static_cast<float>(box.y)};
    paint_text_layout(ctx.painter, layout, origin);
    box.layout_height = std::max(layout.height, static_cast<float>(box.font_size));

    if (box.selection_anchor && *box.selection_anchor != box.cursor) {
        // The anchor lies after the cursor when the selection was made backwards, so the two are
        // put in order first.
        const size_t lo = std::min(*box.selection_anchor, box.cursor);
        const size_t hi = std::max(*box.selection_anchor, box.cursor);
        const CaretPlace from = caret_place(layout, lo);
        const CaretPlace to = caret_place(layout, hi);
        // A selection over rows 0 to 2 covers row 0 from its start place to the row's end, row 1
        // in full, and row 2 from 0 to the end place. The fill is translucent because it goes over
        // text already painted.
        for (size_t r = from.row; r <= to.row; ++r) {
            const LaidRow& row = layout.rows[r];
            const float x0 = r == from.row ? from.x : 0.0f;
            const float x1 = r == to.row ? to.x : row.width;
            ctx.painter.rect_filled({origin + Vec2{x0, row.top}, origin + Vec2{x1, row.bottom()}}, 0.0f,
                                    kTextSelectionColor);
        }
    }

    // The caret previews the next typed text: size and colour are each taken from the typing style
    // first, then from the span at the cursor, then from the box.
    if (state.caret_visible && box.editing) {
        const auto span = elements::text_box::style_at_cursor(box);
        float size = box.font_size;
        if (state.typing_style.font_size) size = *state.typing_style.font_size;
        else if (span && span->font_size) size = *span->font_size;
        Rgba8 color = box.font_color;
        if (state.typing_style.color) color = *state.typing_style.color;
        else if (span && span->color) color = *span->color;
        // Size 14 gives about 1.31; size 10 gives 0.94 and is raised to 1, and size 48 gives 4.5
        // and is cut to 4.
        const float width = std::clamp(size * 0.0625f * 1.5f, 1.0f, 4.0f);
        const CaretPlace caret = caret_place(layout, box.cursor);
        ctx.painter.line(origin + Vec2{caret.x, caret.bottom}, origin + Vec2{caret.x, caret.top}, width, color);
    }

    // The frame's width follows the box's line width, not the width of the text, while its height
    // follows the layout.
    frame_if(ctx, state.frame,
             {origin - Vec2{4.0f, 4.0f}, origin + Vec2{static_cast<float>(box.line_width) + 4.0f, layout.height + 4.0f}});
}

// Centres the callout on pos with its top 100 above it. For pos (300, 200) and text of 80 × 16,
// the box runs from (260, 100) to (340, 116) and the pointer's tip is at (300, 122). The text goes
// last, or the fill would cover it.
void paint_removal_hint(PaintContext& ctx, const std::string& hint, Vec2 pos) {
    const TextLayout text = layout_label(hint, 14.0f, kBlack, ctx.metrics);
    const float w = text.width;
    const float h = text.height;
    const Rect box{{pos.x - w / 2.0f, pos.y - 100.0f}, {pos.x + w / 2.0f, pos.y - 100.0f + h}};
    ctx.painter.rect_filled(box, 5.0f, kHintFill);
    ctx.painter.rect_stroke(box, 5.0f, 1.0f, kBlack);
    const std::array<Vec2, 3> pointer{Vec2{pos.x - 6.0f, box.max.y}, Vec2{pos.x, box.max.y + 6.0f},
                                      Vec2{pos.x + 6.0f, box.max.y}};
    ctx.painter.polygon_filled(pointer, kHintFill);
    paint_text_layout(ctx.painter, text, box.min);
}

}  // namespace canvas
