/*
 * Keeps each reply for the life of the object, a failed one included, so a failure is not asked
 * again through the same object. The returned references stay valid while more replies are added,
 * since a std::map does not move its elements.
 */
#include "cases/sync/vehicle_asks.hpp"

#include "cases/plate.hpp"

namespace cases::sync {

const api::SyncResult<VehicleDetail>& VehicleAsks::detail(const std::string& external_id) {
    if (auto it = details_.find(external_id); it != details_.end()) return it->second;
    return details_.emplace(external_id, fetch_vehicle_detail(external_id)).first->second;
}

const api::SyncResult<VehicleList>& VehicleAsks::with_plate(const std::optional<std::string>& plate) {
    const std::string key = normalize_plate(plate.value_or(""));
    if (auto it = plates_.find(key); it != plates_.end()) return it->second;
    return plates_.emplace(key, fetch_vehicles_with_plate(plate)).first->second;
}

const api::SyncResult<VehicleList>& VehicleAsks::every_vehicle() {
    if (!every_) every_.emplace(fetch_all_vehicles());
    return *every_;
}

}  // namespace cases::sync
