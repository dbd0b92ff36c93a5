#pragma once
// The vehicle list in the mirror: server vehicles and the local vehicles ("local-v-…") that
// saved cases created. Reading (optionally one normalised plate), writing server vehicles over
// the rows with the same ids, and folding local vehicles into the server vehicle that carries
// the same normalised plate.

#include <optional>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::mirror {

// Ordered by plate (NULL first). A filter that is empty after trimming white space lists every
// vehicle; otherwise only the rows whose plate_norm equals the filter's normalised form.
[[nodiscard]] util::Result<std::vector<VehicleSummary>> query_vehicles(MirrorConnection& c,
                                                                       std::optional<std::string_view> plate_filter);

// The same under the shared connection's mutex; the empty list on any failure.
[[nodiscard]] std::vector<VehicleSummary> list_vehicles(const SharedConnection& shared,
                                                        std::optional<std::string_view> plate_filter);

// Writes every vehicle (insert, or overwrite the listed columns; detail_synced is kept).
// No transaction of its own.
[[nodiscard]] util::Status upsert_vehicle(MirrorConnection& c, const std::vector<VehicleSummary>& vehicles);

// Moves each local vehicle's problems to the server vehicle with its normalised plate, merges
// the detail flag, recounts the problems and deletes the local row. No transaction of its own.
[[nodiscard]] util::Status merge_local_vehicles(MirrorConnection& c);

}  // namespace cases::mirror
