#pragma once
// Dashes along one axis: dash i covers [start + i × period, min(start + i × period + dash, end)]
// for every i with start + i × period < end. Only the dashes that reach into the visible
// interval [visible_lo, visible_hi] are produced, so the work is bounded by what can show even
// when the line is as long as the i32 range (coordinates come from files).

#include <algorithm>
#include <cmath>

namespace canvas {

template <class Fn>
void for_each_visible_dash(double start, double end, double dash, double period, double visible_lo,
                           double visible_hi, Fn&& fn) {
    if (!(end > start) || !(period > 0.0)) return;
    double first = 0.0;
    if (visible_lo - dash > start) first = std::floor((visible_lo - dash - start) / period);
    const double stop = std::min(end, visible_hi);
    for (double i = first;; i += 1.0) {
        const double s = start + i * period;
        if (!(s < end) || s > stop) break;
        fn(s, std::min(s + dash, end));
    }
}

}  // namespace canvas
