#pragma once
// The cloud's answers about its vehicles within one piece of work that asks about many cases (a
// push of local cases, its restored statuses and the look-up of its cases' copies): each vehicle's
// detail, each plate's search and the list of every vehicle asked at most once, so that the
// requests grow with the vehicles, not with the cases. Kept for that one piece of work only:
// the answers age with it. Blocking; background threads only. One thread at a time.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cases/sync/vehicle_fetch.hpp"

namespace cases::sync {

class VehicleAsks {
public:
    // fetch_vehicle_detail, asked once.
    [[nodiscard]] const api::SyncResult<VehicleDetail>& detail(const std::string& external_id);
    // fetch_vehicles_with_plate, asked once per normalised plate.
    [[nodiscard]] const api::SyncResult<VehicleList>& with_plate(const std::optional<std::string>& plate);
    // fetch_all_vehicles, asked once.
    [[nodiscard]] const api::SyncResult<VehicleList>& every_vehicle();

private:
    std::map<std::string, api::SyncResult<VehicleDetail>> details_;
    std::map<std::string, api::SyncResult<VehicleList>> plates_;
    std::optional<api::SyncResult<VehicleList>> every_;
};

}  // namespace cases::sync
