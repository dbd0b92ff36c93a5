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
#include "ui/open_case/vehicle_filter.hpp"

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

// What an outcome does to the browser (`now` for the deletion notice).
void apply_vehicle_outcome(OpenCaseDialog& d, VehicleOutcome outcome, double now);

// Writes both sort settings and re-sorts when the garage sort or its direction changed.
void garage_sort_changed(OpenCaseDialog& d);

// The widgets.
void sort_row(OpenCaseDialog& d);
bool sort_dir_toggle(settings::SortDir& dir);
void search_row(std::string& search, bool& focus_search);
// The cards of `rows` (positions in `vehicles`), all of one height, drawn through a list
// clipper: only the cards in the visible part of the window are laid out.
[[nodiscard]] VehicleListFrame vehicle_list(const std::vector<VehicleRow>& vehicles, const std::vector<size_t>& rows,
                                            const std::optional<std::string>& confirm_delete_vehicle);
// The height of every vehicle card: two lines of text in the card's margins.
[[nodiscard]] float vehicle_card_height();

}  // namespace ui::open_case_dialog
