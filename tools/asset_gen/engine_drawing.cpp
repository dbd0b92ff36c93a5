#include "engine_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas.hpp"
#include "engine_cycle.hpp"

namespace asset_gen {

namespace {

constexpr double kPi = std::numbers::pi;

// Geometry, in pixels.
constexpr double kCx = 100.0;          // cylinder axis
constexpr double kCrankY = 316.0;      // crank centre
constexpr double kThrow = 38.0;        // crank radius
constexpr double kRod = 118.0;         // connecting rod length
constexpr double kRoof = 130.0;        // combustion chamber roof
constexpr double kBoreL = 46.0, kBoreR = 154.0;
constexpr double kCrownAbovePin = 22.0;
constexpr double kPistonHeight = 48.0;
constexpr double kCamY = 52.0;
constexpr double kCamBase = 13.0;
constexpr double kLiftPx = 9.0;
constexpr double kIntakeX = 70.0, kExhaustX = 130.0;

struct Rgbf {
    double r, g, b;
};
Rgbf rgb(unsigned c) { return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0}; }
Rgbf mix(Rgbf a, Rgbf b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
void set(cairo_t* cr, Rgbf c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Stroke colours of the cycle, also used by the bar on top.
const Rgbf kPower = rgb(0xFF6A3D), kExhaustGas = rgb(0x8C7B6B), kIntakeGas = rgb(0x3D8BFF),
           kCompression = rgb(0xE5C43A);

// Colour of the gas above the piston at a crank angle.
Rgbf gas_colour(double a) {
    const Rgbf flame = rgb(0xFFE08A), burning = rgb(0xFF7A30), burnt = rgb(0x9A4A2A), exhaust = rgb(0x6E6258),
               fresh = rgb(0x2F6FD6), dense = rgb(0x5656D8);
    if (a < 14) return mix(flame, burning, a / 14);
    if (a < 149) return mix(burning, burnt, (a - 14) / 135);
    if (a < 210) return mix(burnt, exhaust, (a - 149) / 61);
    if (a < 345) return exhaust;
    if (a < 420) return mix(exhaust, fresh, (a - 345) / 75);
    if (a < 580) return fresh;
    return mix(fresh, dense, (a - 580) / 140);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void fill_stroke(cairo_t* cr, Rgbf fill, Rgbf line, double width = 1.0) {
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, line);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// The cycle bar: power, exhaust, intake, compression, with a cursor at the crank angle.
void draw_cycle_bar(cairo_t* cr, double a) {
    const double x0 = 14, x1 = 186, y = 12, h = 9;
    const double seg = (x1 - x0) / 4;
    const Rgbf cols[4] = {kPower, kExhaustGas, kIntakeGas, kCompression};
    cairo_save(cr);
    rounded_rect(cr, x0, y, x1 - x0, h, 3);
    cairo_clip(cr);
    for (int i = 0; i < 4; ++i) {
        set(cr, cols[i], 0.85);
        cairo_rectangle(cr, x0 + i * seg, y, seg, h);
        cairo_fill(cr);
    }
    // The part of the cycle already run is brighter.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    const double cx = x0 + (x1 - x0) * a / 720.0;
    cairo_rectangle(cr, cx, y, x1 - cx, h);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, cx - 4.5, y - 6);
    cairo_line_to(cr, cx + 4.5, y - 6);
    cairo_line_to(cr, cx, y - 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, cx, y);
    cairo_line_to(cr, cx, y + h);
    cairo_stroke(cr);
}

// A cam turning clockwise at half crank speed; its lobe presses the valve at the crank angles
// where the valve is open, so the drawn profile always touches the follower.
void draw_cam(cairo_t* cr, double x, double a, cycle::ValveTiming timing) {
    cairo_new_path(cr);
    for (int k = 0; k <= 360; k += 2) {
        const double psi = k;  // material angle on the cam, degrees
        const double lift = cycle::valve_lift(timing, -2.0 * psi);
        const double r = kCamBase + kLiftPx * lift;
        const double world = (psi + a / 2.0) * kPi / 180.0;  // clockwise from straight down
        const double px = x - r * std::sin(world), py = kCamY + r * std::cos(world);
        if (k == 0) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
    fill_stroke(cr, rgb(0xB9C2CC), rgb(0x3B434D), 1.0);
    cairo_arc(cr, x, kCamY, 3.5, 0, 2 * kPi);
    set(cr, rgb(0x3B434D));
    cairo_fill(cr);
}

// Valve, spring and bucket follower; `open` is the lift in pixels.
void draw_valve(cairo_t* cr, double x, double open, Rgbf head) {
    const double bucket_top = kCamY + kCamBase + open;
    const double seat_y = 96.0;  // spring seat on the head
    // Spring: a zigzag between the bucket and the seat.
    cairo_set_line_width(cr, 1.3);
    set(cr, rgb(0xD7DDE3));
    const double sy0 = bucket_top + 8, sy1 = seat_y;
    const int turns = 6;
    cairo_move_to(cr, x - 7, sy0);
    for (int i = 1; i <= turns * 2; ++i) {
        const double t = static_cast<double>(i) / (turns * 2);
        cairo_line_to(cr, x + ((i % 2) ? 7 : -7), sy0 + (sy1 - sy0) * t);
    }
    cairo_stroke(cr);
    // Stem.
    cairo_rectangle(cr, x - 2, bucket_top + 8, 4, kRoof + open - 6 - (bucket_top + 8));
    set(cr, rgb(0xC9D0D8));
    cairo_fill(cr);
    // Bucket.
    rounded_rect(cr, x - 9, bucket_top, 18, 8, 1.5);
    fill_stroke(cr, rgb(0x9AA4AF), rgb(0x3B434D));
    // Head: a mushroom closing the seat at the chamber roof.
    const double hy = kRoof + open;
    cairo_move_to(cr, x - 3, hy - 9);
    cairo_line_to(cr, x + 3, hy - 9);
    cairo_line_to(cr, x + 14, hy - 2);
    cairo_line_to(cr, x + 14, hy);
    cairo_line_to(cr, x - 14, hy);
    cairo_line_to(cr, x - 14, hy - 2);
    cairo_close_path(cr);
    fill_stroke(cr, head, rgb(0x2A3038));
}

// Chevrons moving along a port while its valve is open.
void draw_flow(cairo_t* cr, double x0, double y0, double x1, double y1, double phase, double strength, Rgbf c) {
    if (strength < 0.05) return;
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 3; ++i) {
        const double t = std::fmod(phase + i / 3.0, 1.0);
        const double px = x0 + dx * t, py = y0 + dy * t;
        set(cr, c, std::min(1.0, strength * 1.4) * std::sin(kPi * t));
        cairo_move_to(cr, px - 5 * ux + 4 * uy, py - 5 * uy - 4 * ux);
        cairo_line_to(cr, px, py);
        cairo_line_to(cr, px - 5 * ux - 4 * uy, py - 5 * uy + 4 * ux);
        cairo_stroke(cr);
    }
}

void draw_spark(cairo_t* cr, double a) {
    // Fires from 8° before top dead centre until 6° after it.
    const double t = a >= 712 ? (a - 712) : (a <= 6 ? a + 8 : -1);
    if (t < 0) return;
    const double s = 1.0 - std::abs(t - 7) / 8.0;  // grows, then fades
    const double x = kCx, y = kRoof + 5;
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, 0, x, y, 6 + 12 * s);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 0.85, 0.95);
    cairo_pattern_add_color_stop_rgba(glow, 0.4, 1, 0.85, 0.3, 0.6 * s);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.6, 0.1, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, x, y, 6 + 12 * s, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_set_source_rgb(cr, 1, 1, 0.9);
    cairo_set_line_width(cr, 1.4);
    for (int i = 0; i < 8; ++i) {
        const double ang = i * kPi / 4 + a * 0.3;
        const double r0 = 2.5, r1 = 4 + 6 * s * ((i % 2) ? 0.6 : 1.0);
        cairo_move_to(cr, x + r0 * std::cos(ang), y + r0 * std::sin(ang));
        cairo_line_to(cr, x + r1 * std::cos(ang), y + r1 * std::sin(ang));
    }
    cairo_stroke(cr);
}

void draw_spark_plug(cairo_t* cr) {
    const Rgbf steel = rgb(0xAEB6BF), dark = rgb(0x2A3038);
    rounded_rect(cr, kCx - 3, 78, 6, 8, 1.5);
    fill_stroke(cr, steel, dark);
    rounded_rect(cr, kCx - 5, 86, 10, 14, 2);
    fill_stroke(cr, rgb(0xF2F2EE), dark);
    cairo_rectangle(cr, kCx - 8, 100, 16, 9);
    fill_stroke(cr, steel, dark);
    cairo_rectangle(cr, kCx - 5, 109, 10, kRoof - 109);
    fill_stroke(cr, rgb(0x8E969F), dark);
    cairo_rectangle(cr, kCx - 1, kRoof, 2, 4);
    set(cr, steel);
    cairo_fill(cr);
}

}  // namespace

void draw_engine(cairo_t* cr, double crank_deg, EngineView view) {
    const double a = cycle::wrap720(crank_deg);
    const Rgbf block = view == EngineView::main ? rgb(0x4E6277) : rgb(0x5D6066);
    const Rgbf block_light = mix(block, rgb(0xFFFFFF), 0.12);
    const Rgbf block_dark = mix(block, rgb(0x000000), 0.35);
    const Rgbf outline = rgb(0x15181C);

    set(cr, rgb(0x1C2026));
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    draw_cycle_bar(cr, a);

    // Cam cover, head and block.
    rounded_rect(cr, 30, 30, 140, 44, 8);
    fill_stroke(cr, block_dark, outline);
    cairo_rectangle(cr, 26, 72, 148, kRoof - 72);
    fill_stroke(cr, block_light, outline);
    cairo_rectangle(cr, 24, kRoof, 152, 128);
    fill_stroke(cr, block, outline);

    // Ports: intake on the left, exhaust on the right, each ending at its valve seat.
    const double in_lift = cycle::valve_lift(cycle::kIntake, a);
    const double ex_lift = cycle::valve_lift(cycle::kExhaust, a);
    const Rgbf in_port = mix(rgb(0x223246), kIntakeGas, 0.35 + 0.5 * in_lift);
    const Rgbf ex_port = mix(rgb(0x2E2A27), kExhaustGas, 0.35 + 0.5 * ex_lift);
    // Each port is a channel from the side of the head down to its valve seat.
    auto port = [cr, outline](double side_x, double seat_x, Rgbf fill) {
        const double dir = seat_x > side_x ? 1.0 : -1.0;
        cairo_move_to(cr, side_x, 94);
        cairo_curve_to(cr, side_x + dir * 30, 94, seat_x - dir * 2, 100, seat_x, kRoof);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        set(cr, outline);
        cairo_set_line_width(cr, 22);
        cairo_stroke_preserve(cr);
        set(cr, fill);
        cairo_set_line_width(cr, 19);
        cairo_stroke(cr);
    };
    port(22, kIntakeX, in_port);
    port(178, kExhaustX, ex_port);
    // Outer faces of the head drawn again over the channels' ends.
    cairo_rectangle(cr, 20, 72, 6, kRoof - 72);
    cairo_rectangle(cr, 174, 72, 6, kRoof - 72);
    set(cr, rgb(0x1C2026));
    cairo_fill(cr);
    const double flow_phase = std::fmod(a / 40.0, 1.0);
    draw_flow(cr, 30, 96, kIntakeX - 3, 120, flow_phase, in_lift, rgb(0xCFE3FF));
    draw_flow(cr, kExhaustX + 3, 120, 170, 96, flow_phase, ex_lift, rgb(0xFFD9B8));

    // Bore with the gas above the piston.
    const double pin_y = kCrankY - cycle::pin_distance(a, kThrow, kRod);
    const double crown = pin_y - kCrownAbovePin;
    cairo_rectangle(cr, kBoreL, kRoof, kBoreR - kBoreL, 128);
    set(cr, rgb(0x161A1F));
    cairo_fill(cr);
    set(cr, gas_colour(a));
    cairo_rectangle(cr, kBoreL, kRoof, kBoreR - kBoreL, crown - kRoof);
    cairo_fill(cr);

    // Crankcase.
    cairo_move_to(cr, 24, 258);
    cairo_line_to(cr, 24, 364);
    cairo_curve_to(cr, 24, 378, 34, 382, 48, 382);
    cairo_line_to(cr, 152, 382);
    cairo_curve_to(cr, 166, 382, 176, 378, 176, 364);
    cairo_line_to(cr, 176, 258);
    cairo_close_path(cr);
    fill_stroke(cr, rgb(0x262B33), outline);
    cairo_move_to(cr, 26, 368);
    cairo_curve_to(cr, 60, 364, 140, 372, 174, 366);
    cairo_line_to(cr, 174, 370);
    cairo_curve_to(cr, 170, 380, 160, 380, 150, 380);
    cairo_line_to(cr, 50, 380);
    cairo_curve_to(cr, 36, 380, 28, 378, 26, 370);
    cairo_close_path(cr);
    set(cr, rgb(0x5A4320));
    cairo_fill(cr);

    // Crank: counterweight opposite the crank pin, web, journal.
    const double ang = a * kPi / 180.0;  // clockwise from the top
    const double pin_x = kCx + kThrow * std::sin(ang), pin_cy = kCrankY - kThrow * std::cos(ang);
    cairo_save(cr);
    cairo_translate(cr, kCx, kCrankY);
    cairo_rotate(cr, ang);
    cairo_move_to(cr, 0, 0);
    cairo_arc(cr, 0, 0, 50, kPi / 2 - 1.15, kPi / 2 + 1.15);
    cairo_close_path(cr);
    fill_stroke(cr, rgb(0x6C7782), outline);
    rounded_rect(cr, -13, -kThrow - 12, 26, kThrow + 24, 12);
    fill_stroke(cr, rgb(0x7D8894), outline);
    cairo_restore(cr);

    // Piston, rod, pins.
    const Rgbf steel = rgb(0x8E99A5);
    {
        // The rod is drawn as a tapered bar between the two eyes.
        const double dx = pin_x - kCx, dy = pin_cy - pin_y, l = std::hypot(dx, dy);
        const double nx = -dy / l, ny = dx / l;
        cairo_move_to(cr, kCx + nx * 6, pin_y + ny * 6);
        cairo_line_to(cr, pin_x + nx * 8, pin_cy + ny * 8);
        cairo_line_to(cr, pin_x - nx * 8, pin_cy - ny * 8);
        cairo_line_to(cr, kCx - nx * 6, pin_y - ny * 6);
        cairo_close_path(cr);
        fill_stroke(cr, steel, outline);
    }
    cairo_arc(cr, pin_x, pin_cy, 12, 0, 2 * kPi);
    fill_stroke(cr, steel, outline);
    cairo_arc(cr, pin_x, pin_cy, 5, 0, 2 * kPi);
    fill_stroke(cr, rgb(0xC9D0D8), outline);
    cairo_arc(cr, kCx, kCrankY, 9, 0, 2 * kPi);
    fill_stroke(cr, rgb(0xC9D0D8), outline);

    cairo_pattern_t* ps = cairo_pattern_create_linear(kBoreL, 0, kBoreR, 0);
    cairo_pattern_add_color_stop_rgb(ps, 0, 0.55, 0.59, 0.64);
    cairo_pattern_add_color_stop_rgb(ps, 0.35, 0.80, 0.84, 0.88);
    cairo_pattern_add_color_stop_rgb(ps, 1, 0.50, 0.54, 0.59);
    rounded_rect(cr, kBoreL + 2, crown, kBoreR - kBoreL - 4, kPistonHeight, 3);
    cairo_set_source(cr, ps);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(ps);
    set(cr, outline);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    set(cr, rgb(0x4A525B));
    for (double ry : {6.0, 11.0, 16.0}) {
        cairo_move_to(cr, kBoreL + 2, crown + ry);
        cairo_line_to(cr, kBoreR - 2, crown + ry);
    }
    cairo_stroke(cr);
    cairo_arc(cr, kCx, pin_y, 7, 0, 2 * kPi);
    fill_stroke(cr, rgb(0xC9D0D8), outline);

    // Cylinder walls in front of the piston's edges.
    cairo_rectangle(cr, kBoreL - 6, kRoof, 6, 128);
    cairo_rectangle(cr, kBoreR, kRoof, 6, 128);
    set(cr, block_light);
    cairo_fill(cr);

    // Camshafts, valves and the spark plug.
    draw_valve(cr, kIntakeX, kLiftPx * in_lift, rgb(0x5AA0FF));
    draw_valve(cr, kExhaustX, kLiftPx * ex_lift, rgb(0xFF8A3D));
    draw_cam(cr, kIntakeX, a, cycle::kIntake);
    draw_cam(cr, kExhaustX, a, cycle::kExhaust);
    draw_spark_plug(cr);
    draw_spark(cr, a);
}

}  // namespace asset_gen
