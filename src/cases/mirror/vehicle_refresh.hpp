#pragma once
// Making the mirror's vehicle table follow a downloaded server vehicle list.

#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/result.hpp"

namespace cases::mirror {

// One transaction on a connection the caller holds. With `prune` (the list is the server's
// whole list): server vehicles missing from it are deleted with their problems and
// diagnostics, except a vehicle that still files problems or diagnostics made on this machine
// and not yet sent ("local-" ids), which stays whole until they are delivered; the cached case
// details those diagnostics left without one go too (diagnostics_gone.hpp), and so does a vehicle
// named in `kept` (one that files a case whose version here stands over the cloud's,
// local_versions.hpp). Always: the listed vehicles are written and local vehicles are folded into
// their server twin by plate. The first failure rolls back.
[[nodiscard]] util::Status refresh_vehicle_table(MirrorConnection& c, const std::vector<VehicleSummary>& server,
                                                 bool prune, const std::vector<std::string>& kept = {});

}  // namespace cases::mirror
