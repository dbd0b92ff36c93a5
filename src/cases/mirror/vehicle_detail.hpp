#pragma once
// A vehicle's detail (the vehicle, its problems, their diagnostics) in the mirror's tables.
// Storing replaces the server's rows of that vehicle and keeps the rows made on this machine
// ("local-" ids), folding local rows into server rows with the same client uuid, and removes the
// cached case details of the server's diagnostics the detail no longer lists (diagnostics_gone.hpp);
// loading rebuilds the detail, local rows included, in stored order.

#include <optional>
#include <string_view>

#include "cases/mirror/connection.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::mirror {

// On the shared connection, under its mutex, unless a deletion of a server-only case is queued.
// Failures roll back and are dropped.
void store_vehicle_detail(const SharedConnection& shared, const VehicleDetail& detail);

// The transaction itself, on a connection the caller holds.
[[nodiscard]] util::Status store_vehicle_detail_on(MirrorConnection& c, const VehicleDetail& detail);

// The vehicle's detail when its row exists with detail_synced = 1; nothing otherwise and on any
// database failure or unfitting stored value.
[[nodiscard]] std::optional<VehicleDetail> load_vehicle_detail(const SharedConnection& shared,
                                                               std::string_view vehicle_external_id);
[[nodiscard]] util::Result<std::optional<VehicleDetail>> load_vehicle_detail_on(MirrorConnection& c,
                                                                                std::string_view vehicle_external_id);

}  // namespace cases::mirror
