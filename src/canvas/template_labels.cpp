/*
 * Turns marker coordinates into degrees, pressures and tooth numbers, and formats such values as
 * label text, keeping no state between calls. The transducer's zero-pressure line and the relative
 * readings both come from one pressure scale built afresh on each call, so a reading taken on that
 * line agrees with where it is drawn. An empty optional tells the caller to draw nothing, whereas
 * "?" and "-" are texts meant to be shown.
 */
#include "canvas/template_labels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "elements/vertical_markers.hpp"
#include "util/saturate.hpp"
#include "util/transducer.hpp"

namespace canvas {

namespace {

// Saturates before narrowing, so a 64-bit position beyond the i32 range lands on the nearest limit
// instead of wrapping to the other side.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounded to the nearest integer, halves away from zero, saturated; NaN gives 0.
int32_t round32(double v) { return util::saturating_cast<int32_t>(std::round(v)); }

struct PressureScale {
    double p;    // atmospheric pressure in the configured unit
    // Already rounded to a whole coordinate, so narrowing it back to int32_t loses nothing.
    double y_z;  // the zero-pressure line
    double y_atm;
};

std::optional<PressureScale> pressure_scale(const elements::DrawingState& d, const settings::Settings& s) {
    if (!s.transducer_type || !d.horizontal_marker_zero_oscilloscope || !d.horizontal_marker_atmospheric_pressure) {
        return std::nullopt;
    }
    const double p = s.atmospheric_pressure;
    const double z = transducer::effective_zero_mv(*s.transducer_type);
    const double k = transducer::effective_kpa_per_mv(*s.transducer_type);
    // The transducer's output in mV at atmospheric pressure: 100 kPa at 0.1 kPa per mV with a zero
    // output of 500 mV gives 1000 + 500 = 1500.
    const double m = pressure_to_kpa(p, s.pressure_unit) / k + z;
    const double y0 = d.horizontal_marker_zero_oscilloscope->coordinate;
    const double y_atm = d.horizontal_marker_atmospheric_pressure->coordinate;
    // Output grows linearly from the oscilloscope zero (0 mV) to the atmospheric line (m), so z
    // lies at the fraction z / m of the way. With y0 = 300, y_atm = 0, z = 500 and m = 1500 the
    // line falls at 300 - 300 / 3 = 200.
    const int32_t y_z = round32(y0 + (y_atm - y0) * z / m);
    return PressureScale{p, static_cast<double>(y_z), y_atm};
}

}  // namespace

std::optional<int32_t> x360_position(const elements::DrawingState& d) {
    const auto frame = elements::vertical_frame(d);
    if (!frame) return std::nullopt;
    return clamp32(frame->x360);
}

double interpolated_degrees(int32_t c, int32_t x0, int32_t x720, int32_t x360) {
    // The fixed points are matched first, which returns exact values there; 360 wins if it
    // coincides with an end marker.
    if (c == x360) return 360.0;
    if (c == x0) return 0.0;
    if (c == x720) return 720.0;
    const double dc = c;
    // Each half has its own scale because x360 need not be the midpoint. With x0 = 0, x360 = 400
    // and x720 = 720, c = 200 gives 180 and c = 560 gives 360 + 160 / 320 * 360 = 540. Subtracting
    // in double avoids i32 overflow.
    if (c < x360) return (dc - x0) / (static_cast<double>(x360) - x0) * 360.0;
    return 360.0 + (dc - x360) / (static_cast<double>(x720) - x360) * 360.0;
}

std::string degree_label(double value) { return fmt::format("{}°", util::saturating_cast<int32_t>(value)); }

double pressure_to_kpa(double value, settings::PressureUnit unit) {
    switch (unit) {
        case settings::PressureUnit::KPA: return value;
        // The factor is psi per kPa, hence the division: 14.5038 psi gives 100 kPa.
        case settings::PressureUnit::PSI: return value / 0.145038;
        case settings::PressureUnit::BAR: return value * 100.0;
        case settings::PressureUnit::MILLIBAR: return value * 0.1;
    }
    return value;
}

std::optional<elements::Marker> transducer_zero_marker(const elements::DrawingState& d, const settings::Settings& s) {
    const auto scale = pressure_scale(d, s);
    if (!scale) return std::nullopt;
    elements::Marker m;
    m.coordinate = static_cast<int32_t>(scale->y_z);
    m.degrees = 0;
    m.label_offset = 0;
    m.orientation = elements::Orientation::Horizontal;
    m.dashed = true;
    m.highlighted = false;
    return m;
}

std::optional<double> relative_pressure(int32_t c, const elements::DrawingState& d, const settings::Settings& s) {
    const auto scale = pressure_scale(d, s);
    if (!scale) return std::nullopt;
    const double span = scale->y_atm - scale->y_z;
    if (span == 0.0) return std::nullopt;
    // With p = 100, y_z = 200 and y_atm = 0, a marker at c = 100 is halfway: 100 * (-100) / (-200)
    // - 100 = -50.
    return scale->p * (static_cast<double>(c) - scale->y_z) / span - scale->p;
}

std::string horizontal_label(HorizontalLabelKind kind, double value, settings::PressureUnit unit) {
    const std::string_view symbol = settings::pressure_unit_symbol(unit);
    const bool bar = unit == settings::PressureUnit::BAR;
    switch (kind) {
        case HorizontalLabelKind::Oscilloscope: return fmt::format("{} V", util::saturating_cast<int32_t>(value));
        case HorizontalLabelKind::Atmospheric:
            if (bar) return fmt::format("Atm = {:.0f} mbar", value * 1000.0);
            return fmt::format("Atm = {:.1f} {}", value, symbol);
        case HorizontalLabelKind::Relative:
            // Only negative values switch to mbar; zero and above stay in bar with one decimal.
            if (bar && value < 0.0) return fmt::format("Rel = {:.0f} mbar", value * 1000.0);
            return fmt::format("Rel = {:.1f} {}", value, symbol);
    }
    return {};
}

std::string zero_line_label(settings::PressureUnit unit) {
    if (unit == settings::PressureUnit::BAR) return "0 mbar";
    return fmt::format("0 {}", settings::pressure_unit_symbol(unit));
}

std::optional<std::string> reluctor_tooth_label(int32_t x, const elements::DrawingState& d) {
    if (!d.reluctor_wheel_first_tooth || !d.reluctor_wheel_last_tooth || !d.reluctor_wheel_teeth_count) {
        return std::string("?");
    }
    const double teeth = *d.reluctor_wheel_teeth_count;
    const double missing = d.reluctor_wheel_missing_teeth_count.value_or(0);
    const double x1 = d.reluctor_wheel_first_tooth->x;
    const double x2 = d.reluctor_wheel_last_tooth->x;
    const double span = x2 - x1;
    const double pitch = span / (teeth + 1.0);
    // Teeth are numbered over the span less one pitch. With 9 teeth over a span of 100 the pitch
    // is 10 and the denominator 90, so offsets 0, 45 and 90 give 1, 5 and 9; the last-tooth marker
    // itself, at 100, rounds to 10 and shows "-".
    const double denominator = span - pitch;
    if (teeth == 0.0 || denominator == 0.0) return std::nullopt;
    int64_t n = util::saturating_cast<int64_t>(std::round((teeth - 1.0) * (x - x1) / denominator + 1.0));
    if (n < 0) n = util::saturating_add<int64_t>(n, static_cast<int64_t>(20) * *d.reluctor_wheel_teeth_count);
    if (n >= 1 && static_cast<double>(n) <= std::trunc(teeth - missing)) return fmt::format("{}", n);
    return std::string("-");
}

}  // namespace canvas
