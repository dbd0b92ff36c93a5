#pragma once
// What the save form's plate lookup reads from the mirror: the vehicle with a plate, and the
// problems of its stored detail as the form's choices.

#include <optional>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "ui/case_forms/save_case_form.hpp"

namespace app {

// The first vehicle row whose normalised plate equals `plate_norm`; none on no row or a failed
// query. Holds the shared connection's lock for the query only.
[[nodiscard]] std::optional<cases::VehicleSummary> find_vehicle_by_plate(const cases::mirror::SharedConnection& mirror,
                                                                        std::string_view plate_norm);

// The problems in their order, those without a client uuid left out; a blank label reads as
// "open-problem-untitled", an absent status as "open".
[[nodiscard]] std::vector<ui::ProblemChoice> problem_choices(const std::vector<cases::ProblemView>& problems);

}  // namespace app
