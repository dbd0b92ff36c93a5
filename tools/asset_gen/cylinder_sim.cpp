/*
 * Steps the gas in one cylinder through the four-stroke cycle in small crank increments, carrying
 * only its mass and temperature from step to step. At each step the piston position gives the
 * volume, the ideal gas law the pressure, and the valve lifts the flow areas; flows, wall heat and
 * piston work then update the state. Several cycles run from a rough guess, and only the last is
 * sampled.
 */
#include "cylinder_sim.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine_cycle.hpp"

namespace asset_gen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kR = 287.0;       // J/(kg K)
constexpr double kGamma = 1.35;
constexpr double kCv = kR / (kGamma - 1.0);
constexpr double kCp = kCv + kR;

constexpr double kBore = 0.080, kThrow = 0.043, kRod = 0.140, kCompression = 10.5;
constexpr double kRpm = 800.0;
constexpr double kIntakeDia = 0.031, kExhaustDia = 0.027, kMaxLift = 0.0085, kDischarge = 0.62;
constexpr double kManifoldP = 42e3, kManifoldT = 315.0;   // throttled at idle
constexpr double kExhaustP = 104e3, kExhaustT = 650.0;
constexpr double kAtmosphere = 101.3e3;
constexpr double kWallT = 380.0, kHeatCoeff = 220.0;     // W/(m² K)

const double kPistonArea = kPi * kBore * kBore / 4.0;
// Swept volume over (ratio - 1): about 432 cm³ / 9.5 = 45.5 cm³, so full volume over clearance is
// 10.5.
const double kClearance = kPistonArea * 2.0 * kThrow / (kCompression - 1.0);

double volume(double crank) {
    return kClearance + kPistonArea * (kRod + kThrow - cycle::pin_distance(crank, kThrow, kRod));
}

// Mass flow from (p_up, t_up) to p_down through an effective area, kg/s (never negative).
double orifice(double area, double p_up, double t_up, double p_down) {
    if (area <= 0.0 || p_up <= p_down) return 0.0;
    const double pr = p_down / p_up;
    // About 0.537 for this gamma. At or below it the flow is choked and psi no longer depends on
    // p_down; 42 kPa over 104 kPa is 0.40, so choked.
    const double critical = std::pow(2.0 / (kGamma + 1.0), kGamma / (kGamma - 1.0));
    double psi;
    if (pr <= critical) {
        psi = std::sqrt(kGamma) * std::pow(2.0 / (kGamma + 1.0), (kGamma + 1.0) / (2.0 * (kGamma - 1.0)));
    } else {
        psi = std::sqrt(2.0 * kGamma / (kGamma - 1.0) * (std::pow(pr, 2.0 / kGamma) - std::pow(pr, (kGamma + 1.0) / kGamma)));
    }
    return area * p_up / std::sqrt(kR * t_up) * psi;
}

double valve_area(double dia, double lift_fraction) {
    const double curtain = kPi * dia * kMaxLift * lift_fraction;
    // The port bore takes over once lift exceeds dia / 4: 7.75 mm for the intake, about 91% of
    // full lift.
    return kDischarge * std::min(curtain, kPi * dia * dia / 4.0);
}

}  // namespace

std::vector<double> cylinder_pressure(CamShift shift) {
    constexpr double kStep = 0.02;  // crank degrees
    const double dt = kStep / (kRpm * 6.0);
    double crank = 0.0;
    double t = kWallT;
    // Clearance times the compression ratio is the volume at bottom dead centre, here filled with
    // manifold gas.
    double m = kManifoldP * volume(0.0) * kCompression / (kR * kManifoldT);  // rough start
    std::vector<double> out(1441);
    // Rounded, not truncated, since 0.02 is inexact in binary; gives 36000 steps, with a sample
    // every 25.
    const int steps_per_cycle = static_cast<int>(std::lround(720.0 / kStep));
    const int sample_every = static_cast<int>(std::lround(0.5 / kStep));
    constexpr int kCycles = 6;  // the first ones settle the trapped mass and temperature
    for (int cyc = 0; cyc < kCycles; ++cyc) {
        for (int s = 0; s < steps_per_cycle; ++s) {
            crank = s * kStep;
            const double v = volume(crank);
            const double p = m * kR * t / v;
            if (cyc == kCycles - 1 && s % sample_every == 0) {
                out[static_cast<std::size_t>(s / sample_every)] = (p - kAtmosphere) / 1000.0;
            }
            const double dv = volume(crank + kStep) - v;
            const double a_in = valve_area(kIntakeDia, cycle::valve_lift(cycle::kIntake, crank, shift.intake_deg));
            const double a_ex = valve_area(kExhaustDia, cycle::valve_lift(cycle::kExhaust, crank, shift.exhaust_deg));
            // Flows into the cylinder are positive; gas leaving carries the cylinder's state.
            const double in_i = orifice(a_in, kManifoldP, kManifoldT, p) - orifice(a_in, p, t, kManifoldP);
            // At most one term is non-zero, as orifice returns 0 without a pressure drop in its
            // direction.
            const double in_e = orifice(a_ex, kExhaustP, kExhaustT, p) - orifice(a_ex, p, t, kExhaustP);
            const double h_i = in_i > 0 ? kCp * kManifoldT : kCp * t;
            const double h_e = in_e > 0 ? kCp * kExhaustT : kCp * t;
            const double x = kRod + kThrow - cycle::pin_distance(crank, kThrow, kRod);
            const double wall = 2.0 * kPistonArea + kPi * kBore * x;
            const double q = kHeatCoeff * wall * (kWallT - t);
            const double dm = (in_i + in_e) * dt;
            // Flows carry enthalpy (cp), which includes the work of pushing gas through the valve.
            // Compression has negative dv and so adds energy.
            const double du = (in_i * h_i + in_e * h_e + q) * dt - p * dv;  // d(m cv T)
            const double m_new = std::max(m + dm, 1e-9);
            // Needs the old m for the energy before the step, so m is replaced only afterwards.
            t = std::clamp((m * kCv * t + du) / (m_new * kCv), 200.0, 2000.0);
            m = m_new;
        }
    }
    // Sampling ends at index 1439 (719.5°); 720° is the same crank position as 0°, so the curve
    // closes exactly.
    out[1440] = out[0];
    return out;
}

}  // namespace asset_gen
