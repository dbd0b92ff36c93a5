#pragma once
// The open-case browser's display rows built from the case records: one row per vehicle of the
// vehicle list, and the opened vehicle's problems with their diagnostics, every text formatted
// in the current language and local time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/sync/vehicle_records.hpp"
#include "ui/open_case/rows.hpp"
#include "util/rfc3339.hpp"

namespace app {

[[nodiscard]] std::vector<ui::VehicleRow> vehicle_rows(std::vector<cases::VehicleSummary> vehicles);

// The problems ordered by creation time (undated last, ties by id), each with its diagnostics
// in the same order. Relative dates are seen at `now`.
[[nodiscard]] ui::VehicleProblems problem_rows(cases::VehicleDetail detail, const util::UtcDateTime& now);
[[nodiscard]] ui::VehicleProblems problem_rows(cases::VehicleDetail detail);

// The odometer reading as shown: digits grouped by three with ".", " km" or " mi", and a "-"
// in front of a negative reading. A unit of "MI" in either case, blanks around it, is miles.
[[nodiscard]] std::string odometer_text(int32_t km, const std::optional<std::string>& unit);

}  // namespace app
