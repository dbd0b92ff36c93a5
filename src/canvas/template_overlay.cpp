/*
 * Paints the template in separate passes, so that the caller can put other layers between the
 * lines, the labels and the reluctor ticks. Lines and labels walk the same markers of the drawing,
 * while template_labels supplies the values, the texts and the computed zero-pressure line. A
 * label's place, colour and wording follow from comparing its marker's position with the drawing's
 * lists, not from which loop painted it. Nothing is stored here; the label pass hands back the
 * rectangles it covered.
 */
#include "canvas/template_overlay.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "canvas/dashes.hpp"
#include "canvas/labels.hpp"
#include "canvas/template_labels.hpp"

namespace canvas {

namespace {

using elements::Marker;
using elements::Orientation;

constexpr float kLabelSize = 14.0f;
constexpr float kToothLabelSize = 12.0f;

// Two markers stand for the same line when coordinate and orientation agree.
bool same_line(const Marker& a, const Marker& b) { return a.coordinate == b.coordinate && a.orientation == b.orientation; }

// Membership goes by position and orientation, not identity: a marker lying exactly on a listed
// one counts as listed, whatever its degrees, offset or highlight.
bool in_list(const Marker& m, const std::vector<Marker>& list) {
    return std::any_of(list.begin(), list.end(), [&](const Marker& e) { return same_line(m, e); });
}

bool in_optional_list(const Marker& m, const std::optional<std::vector<Marker>>& list) {
    return list && in_list(m, *list);
}

}  // namespace

// The marker's coordinate is an x for a vertical line and a y for a horizontal one; the line spans
// `r` along the other axis.
void paint_marker_line(PaintContext& ctx, const Marker& m, util::Rgba8 color, const Rect& r) {
    const float width = m.highlighted ? 3.0f : 1.5f;
    const float c = static_cast<float>(m.coordinate);
    const bool vertical = m.orientation == Orientation::Vertical;
    const float start = vertical ? r.min.y : r.min.x;
    const float end = vertical ? r.max.y : r.max.x;
    auto segment = [&](float a, float b) {
        if (vertical) ctx.painter.line({c, a}, {c, b}, width, color);
        else ctx.painter.line({a, c}, {b, c}, width, color);
    };
    if (!m.dashed) {
        segment(start, end);
        return;
    }
    // The clip bounds are taken along the line's own axis, so that only dashes reaching into view
    // are painted, however long the line is. The pattern still runs from the line's start: from 0
    // it covers 0 to 8, 16 to 24 and so on.
    const Rect clip = ctx.painter.clip_rect();
    const float lo = vertical ? clip.min.y : clip.min.x;
    const float hi = vertical ? clip.max.y : clip.max.x;
    for_each_visible_dash(start, end, 8.0, 16.0, lo, hi,
                          [&](double a, double b) { segment(static_cast<float>(a), static_cast<float>(b)); });
}

// `value` is only formatted, never checked against the marker, so the caller must pass the
// quantity that fits the label kind chosen here from the marker's position.
Rect paint_marker_label(PaintContext& ctx, const Marker& m, double value, const elements::DrawingState& d,
                        const settings::Settings& s) {
    const bool vertical = m.orientation == Orientation::Vertical;
    const bool in_vertical_lists =
        in_list(m, d.intermediate_vertical_markers) || in_optional_list(m, d.intermediate_vertical_marker_list);
    const bool in_horizontal_list = in_list(m, d.intermediate_horizontal_markers);
    // The base is the label's distance along the line, a y for vertical markers and an x for
    // horizontal ones; different bases keep the groups' labels in separate rows or columns. The
    // vertical lists are tested first and win when a marker matches both kinds.
    int64_t base = vertical ? 110 : 40;
    if (in_vertical_lists) base = vertical ? 90 : 20;
    else if (in_horizontal_list) base = vertical ? 130 : 60;
    // Summed in 64 bits so that a large label_offset cannot overflow when the base is added. An
    // unlisted vertical marker at 200 with offset 5 gets u = 115 and its label at (204, 115).
    const float u = static_cast<float>(static_cast<int64_t>(m.label_offset) + base);
    // Markers found only in intermediate_vertical_marker_list keep the primary colour, matching
    // their lines in paint_template_lines, although they share the base of the other vertical
    // list.
    const bool secondary = in_list(m, d.intermediate_vertical_markers) || in_horizontal_list;
    const util::Rgba8 color = secondary ? s.secondary_rulers_color : s.primary_rulers_color;
    const float c = static_cast<float>(m.coordinate);

    if (vertical) {
        return paint_label(ctx.painter, ctx.metrics, degree_label(value), kLabelSize, color, {c + 4.0f, u},
                           Anchor::LeftBottom);
    }
    // Relative is the fallback for a horizontal marker on neither reference line. The oscilloscope
    // zero is tested first, so it decides the wording when both reference lines coincide.
    HorizontalLabelKind kind = HorizontalLabelKind::Relative;
    if (d.horizontal_marker_zero_oscilloscope && same_line(m, *d.horizontal_marker_zero_oscilloscope)) {
        kind = HorizontalLabelKind::Oscilloscope;
    } else if (d.horizontal_marker_atmospheric_pressure && same_line(m, *d.horizontal_marker_atmospheric_pressure)) {
        kind = HorizontalLabelKind::Atmospheric;
    }
    return paint_label(ctx.painter, ctx.metrics, horizontal_label(kind, value, s.pressure_unit), kLabelSize, color,
                       {u, c - 2.0f}, Anchor::LeftBottom);
}

// Later lines cover earlier ones where they cross, so the order of these calls is visible in the
// result.
void paint_template_lines(PaintContext& ctx, const elements::DrawingState& d, const settings::Settings& s,
                          const Rect& r) {
    const util::Rgba8 primary = s.primary_rulers_color;
    const util::Rgba8 secondary = s.secondary_rulers_color;
    if (d.vertical_marker_zero_degrees) paint_marker_line(ctx, *d.vertical_marker_zero_degrees, primary, r);
    if (d.vertical_marker_720_degrees) paint_marker_line(ctx, *d.vertical_marker_720_degrees, primary, r);
    if (d.intermediate_vertical_marker_list) {
        for (const Marker& m : *d.intermediate_vertical_marker_list) paint_marker_line(ctx, m, primary, r);
    }
    for (const Marker& m : d.intermediate_vertical_markers) paint_marker_line(ctx, m, secondary, r);
    for (const Marker& m : d.intermediate_horizontal_markers) paint_marker_line(ctx, m, secondary, r);
    if (d.horizontal_marker_zero_oscilloscope) paint_marker_line(ctx, *d.horizontal_marker_zero_oscilloscope, primary, r);
    if (d.horizontal_marker_atmospheric_pressure) {
        paint_marker_line(ctx, *d.horizontal_marker_atmospheric_pressure, primary, r);
        // Nesting this under the atmospheric marker loses nothing, since transducer_zero_marker
        // gives no line without it.
        if (const auto zero = transducer_zero_marker(d, s)) paint_marker_line(ctx, *zero, primary, r);
    }
}

std::vector<Rect> paint_template_labels(PaintContext& ctx, const elements::DrawingState& d,
                                        const settings::Settings& s) {
    std::vector<Rect> out;
    auto label = [&](const Marker& m, double value) { out.push_back(paint_marker_label(ctx, m, value, d, s)); };
    if (d.vertical_marker_zero_degrees) label(*d.vertical_marker_zero_degrees, 0.0);
    if (d.vertical_marker_720_degrees) label(*d.vertical_marker_720_degrees, 720.0);
    // A 360° point exists only when both end markers do, which is what allows them to be
    // dereferenced below. Without it the intermediate vertical markers keep their lines but get no
    // labels.
    if (const auto x360 = x360_position(d)) {
        const int32_t x0 = d.vertical_marker_zero_degrees->coordinate;
        const int32_t x720 = d.vertical_marker_720_degrees->coordinate;
        for (const Marker& m : d.intermediate_vertical_markers) {
            label(m, interpolated_degrees(m.coordinate, x0, x720, *x360));
        }
    }
    // These markers carry their own degrees, so they are labelled even when no 360° point can be
    // computed.
    if (d.intermediate_vertical_marker_list) {
        for (const Marker& m : *d.intermediate_vertical_marker_list) label(m, m.degrees);
    }
    if (d.horizontal_marker_zero_oscilloscope) label(*d.horizontal_marker_zero_oscilloscope, 0.0);
    if (d.horizontal_marker_atmospheric_pressure) {
        label(*d.horizontal_marker_atmospheric_pressure, s.atmospheric_pressure);
    }
    // Without a pressure scale the marker's line stands unlabelled and adds no rectangle to the
    // result.
    for (const Marker& m : d.intermediate_horizontal_markers) {
        if (const auto rel = relative_pressure(m.coordinate, d, s)) label(m, *rel);
    }
    // The zero-pressure line is computed rather than stored in the drawing, so it is labelled
    // directly: at x = 40, the base of unlisted horizontal markers, and 2 above the line.
    if (const auto zero = transducer_zero_marker(d, s)) {
        out.push_back(paint_label(ctx.painter, ctx.metrics, zero_line_label(s.pressure_unit), kLabelSize,
                                  s.primary_rulers_color, {40.0f, static_cast<float>(zero->coordinate) - 2.0f},
                                  Anchor::LeftBottom));
    }
    return out;
}

// The tick rises from y to y - h and the label sits 15 above its top, shifted by label_offset.
// With y = 500, h = 40 and no offset, the tick ends at 460 and the label is anchored at 445.
void paint_reluctor_marker(PaintContext& ctx, const elements::ReluctorWheelMarker& m, ReluctorKind kind,
                           const elements::DrawingState& d, const settings::Settings& s) {
    const float y = static_cast<float>(d.reluctor_wheel_marker_y);
    const float h = static_cast<float>(d.reluctor_wheel_marker_height);
    const float x = static_cast<float>(m.x);
    const util::Rgba8 color = kind == ReluctorKind::EndTooth ? s.primary_reluctor_wheel_markers_color
                                                             : s.intermediate_reluctor_wheel_markers_color;
    ctx.painter.line({x, y}, {x, y - h}, m.highlighted ? 3.0f : 1.5f, color);
    // Both end teeth read "1"; only intermediate markers are numbered from their position.
    const std::optional<std::string> text =
        kind == ReluctorKind::EndTooth ? std::optional<std::string>("1") : reluctor_tooth_label(m.x, d);
    // No text means the numbering has no span; the tick painted above stays, without a label.
    if (!text) return;
    paint_label(ctx.painter, ctx.metrics, *text, kToothLabelSize, color,
                {x, y - h - 15.0f + static_cast<float>(m.label_offset)}, Anchor::CenterBottom);
}

// Intermediate ticks are painted even when an end tooth is absent; their labels then read "?".
void paint_reluctor_markers(PaintContext& ctx, const elements::DrawingState& d, const settings::Settings& s) {
    if (d.reluctor_wheel_first_tooth) paint_reluctor_marker(ctx, *d.reluctor_wheel_first_tooth, ReluctorKind::EndTooth, d, s);
    if (d.reluctor_wheel_last_tooth) paint_reluctor_marker(ctx, *d.reluctor_wheel_last_tooth, ReluctorKind::EndTooth, d, s);
    for (const auto& m : d.intermediate_reluctor_wheel_markers) {
        paint_reluctor_marker(ctx, m, ReluctorKind::Intermediate, d, s);
    }
}

}  // namespace canvas
