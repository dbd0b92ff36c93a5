/*
 * Paints a stroke-cycle chart over a waveform: a numbered label column at the left, then rows
 * stacked upwards whose coloured bands shift by one grid column per row. The painter first settles
 * the row count, and everything that follows divides by it: row height, column width and the
 * degree shift. Geometry stays in double and turns into float at the draw calls. Rows and grid
 * lines outside the clip are skipped by index, so a huge cylinder count costs no more than what
 * can show. Later steps paint over earlier ones, so the grid and names lie on top of the
 * translucent bands.
 */
#include "canvas/pressure_overlay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "canvas/colors.hpp"
#include "canvas/labels.hpp"
#include "canvas/selection_frame.hpp"
#include "i18n/messages.hpp"

namespace canvas {

namespace {

// Taken off the left of the overlay's width, so the 720° span covers w − 50. The numbers are
// centred at x + 25, half of this; change both together.
constexpr float kLabelColumn = 50.0f;
constexpr uint8_t kBandAlpha = 100;
constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kNearBlack = premultiplied(0, 0, 0, 254);
constexpr Rgba8 kRed = premultiplied(255, 0, 0, 254);
constexpr Rgba8 kLabelCell{220, 220, 220, 100};

// Indexed by stroke number, so the order must match overlay_stroke_colors and the 180° steps in
// stroke_bands.
constexpr std::array<const char*, 4> kStrokeIds{"stroke-cycle-power", "stroke-cycle-exhaust", "stroke-cycle-intake",
                                                "stroke-cycle-compression"};

// Indices i in [first, last] whose position base + i × step lies within [lo − |step|, hi + |step|]:
// the rows or grid lines that can show inside the clip.
struct IndexRange {
    int64_t begin = 0;
    int64_t end = 0;  // exclusive
};
// Solves base + i × step for i at both clip edges, widened by one step so that partly visible rows
// stay in. With base 100, step 20 and clip 150 to 170, a is 1.5 and b is 4.5, which gives indices
// 1 to 5. Clamping happens in double, before the casts, so a near-infinite clip cannot overflow
// the integers.
IndexRange visible_indices(double base, double step, int64_t first, int64_t last, double lo, double hi) {
    if (last < first) return {0, 0};
    // A zero step would divide by zero, and NaN edges give no usable bound, so the full range is
    // returned instead.
    if (step == 0.0 || !std::isfinite(step) || std::isnan(lo) || std::isnan(hi)) return {first, last + 1};
    double a = (lo - std::fabs(step) - base) / step;
    double b = (hi + std::fabs(step) - base) / step;
    // A negative step, as used for rows counted upwards, swaps the two ends.
    if (a > b) std::swap(a, b);
    const double from = std::max<double>(first, std::floor(a));
    const double to = std::min<double>(last, std::ceil(b));
    if (!(from <= to)) return {0, 0};
    return {static_cast<int64_t>(from), static_cast<int64_t>(to) + 1};
}

}  // namespace

std::vector<int32_t> overlay_row_order(const elements::PressureWaveformOverlays& o) {
    const auto& seq = o.cylinders_sequence;
    if (seq.size() != o.n_cylinders || o.pms < 1 || static_cast<int64_t>(o.pms) > static_cast<int64_t>(o.n_cylinders)) {
        return {};
    }
    // Duplicates are looked for in a sorted copy because the firing order itself must survive for
    // the rotation.
    std::vector<int32_t> sorted = seq;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
    const auto it = std::find(seq.begin(), seq.end(), o.pms);
    // A reference cylinder that is in range but absent from the sequence leaves the order
    // unrotated. Otherwise {1, 3, 4, 2} with pms 3 starts at index 1 and becomes {3, 4, 2, 1}.
    const size_t start = it == seq.end() ? 0 : static_cast<size_t>(it - seq.begin());
    std::vector<int32_t> order;
    order.reserve(seq.size());
    for (size_t k = 0; k < seq.size(); ++k) order.push_back(seq[(start + k) % seq.size()]);
    return order;
}

uint32_t overlay_painted_rows(const elements::PressureWaveformOverlays& o) {
    if (o.n_cylinders == 0) return 0;
    const double tall = std::floor(std::fabs(static_cast<double>(o.h)));
    const double wide = std::floor(std::fabs(static_cast<double>(o.w) - kLabelColumn));
    // The floor of 1 keeps one row for a tiny overlay. At w 450 and h 300 the limit is min(300,
    // 400), so 1000 cylinders are painted as 300 rows.
    const double limit = std::max(1.0, std::min(tall, wide));
    return static_cast<uint32_t>(std::min<double>(o.n_cylinders, limit));
}

std::array<util::Rgba8, 4> overlay_stroke_colors(const elements::PressureWaveformOverlays& o) {
    return {o.color_power.value_or(elements::kDefaultPowerColor),
            o.color_exhaust.value_or(elements::kDefaultExhaustColor),
            o.color_intake.value_or(elements::kDefaultIntakeColor),
            o.color_compression.value_or(elements::kDefaultCompressionColor)};
}

// Needs rows above 0. Row 1 of 6 is shifted by 120°, so stroke 3 starts at 660 and splits into
// 660–720 and 0–120; in row 0 it ends exactly at 720 and stays one band.
std::vector<DegreeBand> stroke_bands(uint32_t stroke, uint32_t row, uint32_t rows) {
    const double offset = static_cast<double>(row) * 720.0 / static_cast<double>(rows);
    const double start = std::fmod(static_cast<double>(stroke) * 180.0 + offset, 720.0);
    if (start + 180.0 > 720.0) return {{start, 720.0}, {0.0, std::fmod(start + 180.0, 720.0)}};
    return {{start, start + 180.0}};
}

void paint_pressure_overlay(PaintContext& ctx, const elements::PressureWaveformOverlays& o, const Rect& paint_rect,
                            OverlayPaintState state) {
    const uint32_t rows = overlay_painted_rows(o);
    // Must come before the divisions by rows below.
    if (rows == 0) return;
    CanvasPainter& p = ctx.painter;
    const double x = o.x;
    const double y = o.y;
    const double w = o.w;
    const double h = o.h;
    const double rh = h / rows;
    const double cw = (w - kLabelColumn) / rows;
    const double left = x + kLabelColumn;
    const double right = x + w;
    auto fx = [](double v) { return static_cast<float>(v); };
    // Row 0 is at the bottom while y grows downwards: with y 0, h 400 and 4 rows, row 0 spans 300
    // to 400.
    auto row_top = [&](int64_t k) { return y + h - static_cast<double>(k + 1) * rh; };
    auto row_bottom = [&](int64_t k) { return y + h - static_cast<double>(k) * rh; };
    const auto colors = overlay_stroke_colors(o);
    const Rect clip = p.clip_rect();

    // 1. Frame and the label column's separator.
    p.rect_stroke({{fx(x), fx(y)}, {fx(x + w), fx(y + h)}}, 0.0f, 1.0f, kBlack);
    p.line({fx(left), fx(y)}, {fx(left), fx(y + h)}, 1.0f, kBlack);

    // The base is the bottom edge and the step is negative, matching the upward row numbering.
    const IndexRange shown = visible_indices(y + h, -rh, 0, static_cast<int64_t>(rows) - 1, clip.min.y, clip.max.y);

    // 2.-3. The cylinder numbers, the reference cylinder in red with an arrow.
    const std::vector<int32_t> order = overlay_row_order(o);
    if (!order.empty()) {
        // Half the row height, but at least 14: rows 100 tall get size 50, rows 20 tall get 14.
        const float number_size = std::max(fx(rh * 0.5), 14.0f);
        for (int64_t k = shown.begin; k < shown.end && k < static_cast<int64_t>(order.size()); ++k) {
            const int32_t c = order[static_cast<size_t>(k)];
            const float top = fx(row_top(k));
            const float bottom = fx(row_bottom(k));
            const float cy = (top + bottom) * 0.5f;
            p.rect_filled({{fx(x), top}, {fx(left), bottom}}, 0.0f, kLabelCell);
            const bool reference = c == o.pms;
            const Rect number = paint_label(p, ctx.metrics, fmt::format("{}", c), number_size,
                                            reference ? kRed : kNearBlack, {fx(x + 25.0), cy}, Anchor::CenterCenter);
            if (reference) {
                const float gw = number.width();
                const float gh = number.height();
                // The arrow is sized from the painted number's rectangle, so it scales with the
                // text. For a height of 50 the head is 20 wide and 20 tall, and the shaft is 4
                // thick.
                const float ax = fx(x + 25.0) + gw / 2.0f + 0.16f * gh;
                const std::array<Vec2, 3> head{Vec2{ax, cy - gh / 2.0f}, Vec2{ax - 0.2f * gh, cy - 0.1f * gh},
                                               Vec2{ax + 0.2f * gh, cy - 0.1f * gh}};
                p.polygon_filled(head, kRed);
                p.line({ax, cy - 0.1f * gh}, {ax, cy + gh / 2.0f}, 0.08f * gh, kRed);
            }
        }
    }

    // 4. The stroke bands of every row.
    const double span = right - left;
    // Bands do not depend on the cylinder order, so they are painted even when an invalid sequence
    // leaves the label column empty.
    for (int64_t k = shown.begin; k < shown.end; ++k) {
        const float top = fx(row_top(k));
        const float bottom = fx(row_bottom(k));
        for (uint32_t s = 0; s < 4; ++s) {
            for (const DegreeBand& b : stroke_bands(s, static_cast<uint32_t>(k), rows)) {
                const float bx0 = fx(left + b.from / 720.0 * span);
                const float bx1 = fx(left + b.to / 720.0 * span);
                p.rect_filled({{bx0, top}, {bx1, bottom}}, 0.0f, with_alpha(colors[s], kBandAlpha));
            }
        }
    }

    // 5. Grid.
    const int64_t last_line = static_cast<int64_t>(rows) - 1;
    const IndexRange columns = visible_indices(left, cw, 1, last_line, clip.min.x, clip.max.x);
    for (int64_t i = columns.begin; i < columns.end; ++i) {
        const float gx = fx(left + static_cast<double>(i) * cw);
        p.line({gx, fx(y)}, {gx, fx(y + h)}, 1.0f, kBlack);
    }
    const IndexRange lines = visible_indices(y, rh, 1, last_line, clip.min.y, clip.max.y);
    for (int64_t i = lines.begin; i < lines.end; ++i) {
        const float gy = fx(y + static_cast<double>(i) * rh);
        p.line({fx(x), gy}, {fx(x + w), gy}, 1.0f, kBlack);
    }

    // 6. Stroke names: inside the bottom row, or as a legend at the bottom-left of the paint rect.
    for (uint32_t s = 0; s < 4; ++s) {
        const std::string name = i18n::messages::tr_display(kStrokeIds[s]);
        if (o.label_inside_drawing) {
            // Row 0 has no shift, so stroke s fills exactly quarter s of the span and its name can
            // be centred there.
            const double q = span * 0.25;
            const float cy = fx((row_top(0) + row_bottom(0)) * 0.5);
            paint_label(p, ctx.metrics, name, 14.0f, kBlack, {fx(left + s * q + q / 2.0), cy}, Anchor::CenterCenter);
        } else {
            // The four swatches are 40 wide and touch: 5–45, 45–85, 85–125 and 125–165.
            const Rect swatch{{5.0f + 40.0f * s, paint_rect.max.y - 35.0f}, {45.0f + 40.0f * s, paint_rect.max.y - 5.0f}};
            p.rect_filled(swatch, 0.0f, with_alpha(colors[s], kBandAlpha));
            paint_label(p, ctx.metrics, name, 14.0f, kNearBlack, swatch.center(), Anchor::CenterCenter);
        }
    }

    // 7. Selection frame.
    if (state.hovered || state.selected) {
        // The frame sits 6 units outside the overlay, and selection takes precedence over hover in
        // its colour.
        paint_selection_frame(p, {{fx(x - 6.0), fx(y - 6.0)}, {fx(x + w + 6.0), fx(y + h + 6.0)}},
                              state.selected ? kSelectedFrameColor : kHoveredFrameColor);
    }
}

}  // namespace canvas
