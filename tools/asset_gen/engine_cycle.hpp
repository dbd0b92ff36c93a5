#pragma once
// The four-stroke cycle shared by the engine animation and the valve-timing pictures. Crank
// angles are degrees over 0..720, 0 being top dead centre at the start of the power stroke:
// power 0-180, exhaust 180-360, intake 360-540, compression 540-720.

#include <cmath>
#include <numbers>

namespace asset_gen::cycle {

struct ValveTiming {
    double open;   // crank degrees
    double close;  // crank degrees, after `open` going round the cycle
};

// Exhaust opens 31° before bottom dead centre and closes 20° after top dead centre; intake opens
// 15° before top dead centre and closes 40° after bottom dead centre.
inline constexpr ValveTiming kExhaust{149.0, 380.0};
inline constexpr ValveTiming kIntake{345.0, 580.0};

// One tooth of a 42-tooth camshaft pulley driven at half crank speed, in crank degrees.
inline constexpr double kToothDegrees = 720.0 / 42.0;

inline double wrap720(double a) {
    double r = std::fmod(a, 720.0);
    return r < 0 ? r + 720.0 : r;
}

// Valve lift from 0 (closed) to 1 (fully open) at a crank angle; `shift` delays both events.
inline double valve_lift(ValveTiming v, double crank, double shift = 0.0) {
    const double duration = wrap720(v.close - v.open);
    const double t = wrap720(crank - v.open - shift);
    if (t >= duration) {
        return 0.0;
    }
    // A sine bump raised to a power below one: quick opening and closing ramps, as a cam
    // with a fast flank gives, instead of the slow start of a plain sin².
    return std::pow(std::sin(std::numbers::pi * t / duration), 0.6);
}

// Distance from the crank centre to the piston pin for crank throw r and rod length l.
inline double pin_distance(double crank_deg, double r, double l) {
    const double a = crank_deg * std::numbers::pi / 180.0;
    const double s = r * std::sin(a);
    return r * std::cos(a) + std::sqrt(l * l - s * s);
}

}  // namespace asset_gen::cycle
