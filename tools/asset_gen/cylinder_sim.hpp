#pragma once
// Pressure in one cylinder of an idling engine that does not fire (the usual set-up when a
// pressure transducer sits in the spark-plug hole), from a single-zone gas model: ideal gas,
// compressible flow through the valves, heat loss to the walls. Used to draw the waves of the
// valve-timing pictures, so that a camshaft one tooth off changes them as it would.

#include <vector>

namespace asset_gen {

struct CamShift {
    double intake_deg = 0.0;   // positive: the intake events happen later
    double exhaust_deg = 0.0;  // positive: the exhaust events happen later
};

// Pressure above atmosphere in kPa at 0, 0.5, 1, ... 720 crank degrees (1441 values) once the
// cycle has settled; 0° is top dead centre at the end of compression.
[[nodiscard]] std::vector<double> cylinder_pressure(CamShift shift);

}  // namespace asset_gen
