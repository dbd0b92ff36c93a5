// "waves": the nine valve-timing pictures, 1167 × 472 pixels, "waves/<i><e>.png" for intake
// step i and exhaust step e (0 one tooth back, 1 correct, 2 one tooth forward). On the left the
// timing belt with the intake pulley centred at x = 91 and the exhaust pulley at x = 262; on
// the right the cylinder pressure over 0°..720°, red for correct timing and green, under it,
// for the timing shown.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "cylinder_sim.hpp"
#include "engine_cycle.hpp"
#include "steps.hpp"

namespace asset_gen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kW = 1167, kH = 472;

struct Circle {
    double x, y, r;
};
constexpr Circle kIntakePulley{91, 126, 68};
constexpr Circle kExhaustPulley{262, 126, 68};
constexpr Circle kCrankPulley{176, 384, 34};
constexpr int kCamTeeth = 42, kCrankTeeth = 21;

// Chart frame.
constexpr double kChartL = 420, kChartR = 1130, kChartT = 40, kChartB = 410;

// Camshaft position of a button (0 "-1", 1 "OK", 2 "+1") as a shift of its valve events:
// one tooth back delays them, one tooth forward advances them.
double shift_of(int step) { return (1 - step) * cycle::kToothDegrees; }

// Outer tangent points from circle a to circle b for a belt running clockwise around them.
void tangent(const Circle& a, const Circle& b, double cx, double cy, double& ax, double& ay, double& bx, double& by) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    const double ux = dx / l, uy = dy / l;
    const double c = (a.r - b.r) / l, s = std::sqrt(1 - c * c);
    for (double sign : {1.0, -1.0}) {
        const double nx = c * ux - sign * s * uy, ny = c * uy + sign * s * ux;
        // The outside is away from the middle of the three pulleys.
        const double mx = (a.x + b.x) / 2 + nx - cx, my = (a.y + b.y) / 2 + ny - cy;
        if (mx * nx + my * ny > 0) {
            ax = a.x + a.r * nx, ay = a.y + a.r * ny;
            bx = b.x + b.r * nx, by = b.y + b.r * ny;
            return;
        }
    }
}

void belt_path(cairo_t* cr, const std::array<Circle, 3>& c, double grow) {
    const double cx = (c[0].x + c[1].x + c[2].x) / 3, cy = (c[0].y + c[1].y + c[2].y) / 3;
    std::array<Circle, 3> g{};
    for (int i = 0; i < 3; ++i) g[i] = {c[i].x, c[i].y, c[i].r + grow};
    double in_x[3], in_y[3], out_x[3], out_y[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        tangent(g[i], g[j], cx, cy, out_x[i], out_y[i], in_x[j], in_y[j]);
    }
    cairo_new_path(cr);
    for (int i = 0; i < 3; ++i) {
        const double a0 = std::atan2(in_y[i] - g[i].y, in_x[i] - g[i].x);
        const double a1 = std::atan2(out_y[i] - g[i].y, out_x[i] - g[i].x);
        cairo_arc(cr, g[i].x, g[i].y, g[i].r, a0, a1 < a0 ? a1 + 2 * kPi : a1);
    }
    cairo_close_path(cr);
}

// A toothed pulley with its timing mark turned `mark_deg` clockwise from 12 o'clock.
void draw_pulley(cairo_t* cr, const Circle& p, int teeth, double mark_deg, unsigned tint) {
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    // Teeth.
    set_rgb(cr, 0x3A4048);
    for (int i = 0; i < teeth; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, 2 * kPi * i / teeth + mark_deg * kPi / 180.0);
        cairo_rectangle(cr, -2.2, -p.r - 1, 4.4, 5);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_arc(cr, 0, 0, p.r - 3, 0, 2 * kPi);
    set_rgb(cr, 0x59616B);
    cairo_fill_preserve(cr);
    set_rgb(cr, 0x15181C);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0, p.r - 9, 0, 2 * kPi);
    set_rgb(cr, tint, 0.55);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Lightening holes turn with the pulley.
    if (p.r > 40) {
        for (int i = 0; i < 5; ++i) {
            const double a = 2 * kPi * i / 5 + mark_deg * kPi / 180.0 + kPi / 5;
            cairo_arc(cr, 0.5 * p.r * std::sin(a), -0.5 * p.r * std::cos(a), p.r * 0.17, 0, 2 * kPi);
            set_rgb(cr, 0x1C2026);
            cairo_fill(cr);
        }
    }
    cairo_arc(cr, 0, 0, p.r * 0.2, 0, 2 * kPi);
    set_rgb(cr, 0x8E99A5);
    cairo_fill_preserve(cr);
    set_rgb(cr, 0x15181C);
    cairo_stroke(cr);
    // Timing mark: a notch on the rim.
    cairo_rotate(cr, mark_deg * kPi / 180.0);
    set_rgb(cr, 0xFFD60A);
    cairo_move_to(cr, -4, -p.r + 4);
    cairo_line_to(cr, 4, -p.r + 4);
    cairo_line_to(cr, 0, -p.r + 14);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The fixed pointer on the engine above a pulley's 12 o'clock.
void draw_pointer(cairo_t* cr, const Circle& p) {
    const double y = p.y - p.r - 12;
    set_rgb(cr, 0xFFFFFF);
    cairo_move_to(cr, p.x - 6, y - 8);
    cairo_line_to(cr, p.x + 6, y - 8);
    cairo_line_to(cr, p.x, y + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void draw_belt_side(cairo_t* cr, int intake_step, int exhaust_step) {
    const std::array<Circle, 3> pulleys{kIntakePulley, kExhaustPulley, kCrankPulley};
    // Belt: dark band with its teeth on the inside.
    belt_path(cr, pulleys, 3.5);
    set_rgb(cr, 0x0E1013);
    cairo_set_line_width(cr, 9);
    cairo_stroke(cr);
    belt_path(cr, pulleys, 1.0);
    set_rgb(cr, 0x4A4F57);
    cairo_set_line_width(cr, 2.5);
    const double dash[2] = {2.5, 2.5};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);

    const double tooth = 360.0 / kCamTeeth;  // pulley degrees
    // One tooth back leaves the mark behind the pointer (the pulleys turn clockwise).
    draw_pulley(cr, kIntakePulley, kCamTeeth, (intake_step - 1) * tooth, 0x3D8BFF);
    draw_pulley(cr, kExhaustPulley, kCamTeeth, (exhaust_step - 1) * tooth, 0xFF8A3D);
    draw_pulley(cr, kCrankPulley, kCrankTeeth, 0, 0xB9C2CC);
    draw_pointer(cr, kIntakePulley);
    draw_pointer(cr, kExhaustPulley);
    draw_pointer(cr, kCrankPulley);
}

double chart_x(double deg) { return kChartL + (kChartR - kChartL) * deg / 720.0; }

void label(cairo_t* cr, const std::string& text, double x, double y, double size, unsigned rgb, double align) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    set_rgb(cr, rgb);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

void wave_path(cairo_t* cr, const std::vector<double>& kpa, double lo, double hi) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < kpa.size(); ++i) {
        const double x = chart_x(static_cast<double>(i) * 0.5);
        const double y = kChartB - (kChartB - kChartT) * (kpa[i] - lo) / (hi - lo);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
}

void draw_chart(cairo_t* cr, const std::vector<double>& correct, const std::vector<double>* shifted, double lo,
                double hi) {
    cairo_rectangle(cr, kChartL, kChartT, kChartR - kChartL, kChartB - kChartT);
    set_rgb(cr, 0x20252C);
    cairo_fill(cr);
    // Strokes of the cycle as bands along the top.
    const unsigned bands[4] = {0xFF6A3D, 0x8C7B6B, 0x3D8BFF, 0xE5C43A};
    for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, chart_x(i * 180.0), kChartT, chart_x(180.0) - kChartL, 6);
        set_rgb(cr, bands[i], 0.8);
        cairo_fill(cr);
    }
    // Pressure grid every 100 kPa.
    cairo_set_line_width(cr, 1);
    for (int k = static_cast<int>(std::ceil(lo / 100.0)) * 100; k <= hi; k += 100) {
        const double y = std::round(kChartB - (kChartB - kChartT) * (k - lo) / (hi - lo)) + 0.5;
        set_rgb(cr, k == 0 ? 0x8A929C : 0x2F363F);
        if (k == 0) {
            const double d[2] = {6, 4};
            cairo_set_dash(cr, d, 2, 0);
        }
        cairo_move_to(cr, kChartL, y);
        cairo_line_to(cr, kChartR, y);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        label(cr, std::to_string(k), kChartL - 8, y + 4, 11, 0x8A929C, 1.0);
    }
    label(cr, "kPa", kChartL - 8, kChartT - 8, 11, 0x8A929C, 1.0);
    // Strokes' borders.
    for (int d = 0; d <= 720; d += 180) {
        const double x = std::round(chart_x(d)) + 0.5;
        set_rgb(cr, 0x6B737D);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, x, kChartT);
        cairo_line_to(cr, x, kChartB);
        cairo_stroke(cr);
        label(cr, std::to_string(d) + "\u00B0", x, kChartB + 20, 13, 0xC9D0D8, 0.5);
    }
    // Exhaust valve opening and closing.
    for (double d : {149.0, 380.0}) {
        const double x = std::round(chart_x(d)) + 0.5;
        set_rgb(cr, 0xFFD60A, 0.8);
        cairo_set_line_width(cr, 1);
        const double dash[2] = {4, 4};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, x, kChartT + 6);
        cairo_line_to(cr, x, kChartB);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        label(cr, std::to_string(static_cast<int>(d)) + "\u00B0", x, kChartB + 38, 12, 0xFFD60A, 0.5);
    }
    cairo_save(cr);
    cairo_rectangle(cr, kChartL, kChartT, kChartR - kChartL, kChartB - kChartT);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (shifted != nullptr) {
        wave_path(cr, *shifted, lo, hi);
        set_rgb(cr, 0x30D158);
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
    }
    wave_path(cr, correct, lo, hi);
    set_rgb(cr, 0xFF3B30);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_rectangle(cr, kChartL + 0.5, kChartT + 0.5, kChartR - kChartL - 1, kChartB - kChartT - 1);
    set_rgb(cr, 0x6B737D);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

}  // namespace

int run_waves(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        throw std::runtime_error("waves: expected <output folder>");
    }
    std::vector<double> runs[3][3];
    double lo = 0, hi = 0;
    for (int i = 0; i < 3; ++i) {
        for (int e = 0; e < 3; ++e) {
            runs[i][e] = cylinder_pressure({shift_of(i), shift_of(e)});
            for (double v : runs[i][e]) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    lo = std::floor(lo / 100.0) * 100.0 - 20.0;
    hi = std::ceil(hi / 100.0) * 100.0 + 40.0;
    for (int i = 0; i < 3; ++i) {
        for (int e = 0; e < 3; ++e) {
            Surface s = make_surface(kW, kH);
            {
                Context c = make_context(s);
                cairo_t* cr = c.get();
                set_rgb(cr, 0x1C2026);
                cairo_paint(cr);
                draw_belt_side(cr, i, e);
                draw_chart(cr, runs[1][1], (i == 1 && e == 1) ? nullptr : &runs[i][e], lo, hi);
            }
            write_png(s, args[0] + "/" + std::to_string(i) + std::to_string(e) + ".png");
        }
    }
    return 0;
}

}  // namespace asset_gen
