#pragma once
// The numbers and texts of the engine-timing template: the 360° point, the degrees of the
// added vertical markers, the pressure scale between the oscilloscope-zero and atmospheric
// lines with the transducer's zero-pressure line, and the tooth numbers of the reluctor wheel.
// Pure functions of the drawing and the settings.

#include <cstdint>
#include <optional>
#include <string>

#include "elements/drawing.hpp"
#include "settings/settings.hpp"

namespace canvas {

// The 360° point, x0 + trunc((x720 − x0) × 0.5) + `degree_offset_360` saturated to the i32
// range (elements::vertical_frame); none unless both end markers exist.
[[nodiscard]] std::optional<int32_t> x360_position(const elements::DrawingState& d);

// The degrees shown on an added vertical marker at `c`: 360, 0 or 720 on those points, else
// interpolated linearly in its half of the cycle.
[[nodiscard]] double interpolated_degrees(int32_t c, int32_t x0, int32_t x720, int32_t x360);

// "<value truncated>°".
[[nodiscard]] std::string degree_label(double value);

// The atmospheric pressure of the settings, converted to kPa.
[[nodiscard]] double pressure_to_kpa(double value, settings::PressureUnit unit);

// The dashed line of the transducer's zero-pressure output, between the oscilloscope-zero and
// the atmospheric lines; none without a transducer type or without both markers.
[[nodiscard]] std::optional<elements::Marker> transducer_zero_marker(const elements::DrawingState& d,
                                                                     const settings::Settings& s);

// The pressure relative to the atmosphere shown on an added horizontal marker at `c`: 0 on the
// atmospheric line, −P on the zero-pressure line. None where no scale exists (no transducer,
// a missing marker) or where the atmospheric and zero-pressure lines coincide, which leaves the
// scale without a span.
[[nodiscard]] std::optional<double> relative_pressure(int32_t c, const elements::DrawingState& d,
                                                      const settings::Settings& s);

enum class HorizontalLabelKind { Oscilloscope, Atmospheric, Relative };
// "0 V"; "Atm = 102.3 kPa" ("Atm = 1023 mbar" for bar); "Rel = -12.5 kPa" ("Rel = -250 mbar"
// for a negative value in bar).
[[nodiscard]] std::string horizontal_label(HorizontalLabelKind kind, double value, settings::PressureUnit unit);

// "0 kPa" beside the zero-pressure line (bar shows "0 mbar").
[[nodiscard]] std::string zero_line_label(settings::PressureUnit unit);

// The tooth number of an intermediate reluctor-wheel marker at x: "?" when the first or last
// tooth or the teeth count is missing, "-" outside 1 … teeth − missing, else the number. None
// when the count or the first and last teeth leave the numbering without a span (no teeth, or
// the first and last teeth on one point).
[[nodiscard]] std::optional<std::string> reluctor_tooth_label(int32_t x, const elements::DrawingState& d);

}  // namespace canvas
