#pragma once
// The open-case browser's vehicle list page: the sort row, the search box, and the cards of the
// vehicles that match the search, each opening its vehicle, asking to edit it or to delete it
// (confirmed inline). The cards report one outcome per frame; the page applies it afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/open_case/state.hpp"

namespace ui::open_case_dialog {

namespace vehicle_outcome {
struct AskDelete { std::string id; };
struct Edit { std::string id; };
struct OpenVehicle { std::string id; };
struct KeepVehicle {};
struct VehicleDeleted { std::string id; std::string plate; std::string title; };
}  // namespace vehicle_outcome

using VehicleOutcome = std::variant<vehicle_outcome::AskDelete, vehicle_outcome::Edit, vehicle_outcome::OpenVehicle,
                                    vehicle_outcome::KeepVehicle, vehicle_outcome::VehicleDeleted>;

struct VehicleListFrame {
    size_t matched = 0;
    std::optional<VehicleOutcome> outcome;
};

// A row matches when every word of the lower-cased query occurs in its search key.
[[nodiscard]] bool vehicle_matches(const VehicleRow& row, const std::vector<std::string_view>& words);
// Positions in `vehicles` of the rows matching `search` (lower-cased and split into words here).
[[nodiscard]] std::vector<size_t> matching_rows(const std::vector<VehicleRow>& vehicles, std::string_view search);

// What an outcome does to the browser (`now` for the deletion notice).
void apply_vehicle_outcome(OpenCaseDialog& d, VehicleOutcome outcome, double now);

// Writes both sort settings and re-sorts when the garage sort or its direction changed.
void garage_sort_changed(OpenCaseDialog& d);

// The widgets.
void sort_row(OpenCaseDialog& d);
bool sort_dir_toggle(settings::SortDir& dir);
void search_row(std::string& search, bool& focus_search);
[[nodiscard]] VehicleListFrame vehicle_list(const std::vector<VehicleRow>& vehicles,
                                            const std::optional<std::string>& confirm_delete_vehicle,
                                            std::string_view search);

}  // namespace ui::open_case_dialog
