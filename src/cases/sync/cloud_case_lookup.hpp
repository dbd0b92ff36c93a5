#pragma once
// Whether the cloud holds a copy of a case whose upload got no answer: the service files a case
// under the vehicle with its plate and lists it in that vehicle's detail as a diagnostic named by
// the case's client uuid. The vehicle's plate may have changed since the upload, here or from
// another computer: the vehicle the mirror files the case under is asked too, by its server id
// and by the plate its row holds now, and a case filed only under a vehicle known here alone is
// looked for in the detail of every vehicle the cloud lists. Blocking; background threads only.

#include <cstdint>
#include <optional>
#include <string>

#include "cases/api/sync_error.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_asks.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

// A copy of a case the cloud holds: its server id, the vehicle whose detail lists it with that
// vehicle's plate, the client uuid of the problem it is listed under, and the diagnostic as listed
// (what tells its version apart, version_mark.hpp).
struct CloudCopy {
    std::string case_external_id;
    std::string vehicle_external_id;
    std::optional<std::string> vehicle_plate;
    std::optional<std::string> problem_client_uuid;
    DiagnosticSummary listed;
};

// The cloud's copy of the case; nullopt once the cloud said it holds none. Asked in turn: the
// detail of each server vehicle the mirror files the case under (its diagnostic's row, while one
// is left, and its problem's row), then the vehicles with each plate the case was sent with and
// each plate those rows hold now, every page of each plate's search first; then, for a case the
// mirror files under no vehicle the cloud has named to this computer (filed only under "local-"
// ids, or no longer filed at all: its rows went with its deletion), every vehicle the cloud lists
// (fetch_all_vehicles): no plate known here may lead to the vehicle the upload made. A vehicle is
// asked once, and one whose detail answers 404 is gone. Otherwise the failure that kept the cloud
// from telling: a failure of the connection, the login or a request to slow down at once; any
// other (a server fault, an unreadable reply, a search cut off at the page cap) once no other
// vehicle turned out to hold the copy.
[[nodiscard]] api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c);
// How far a look-up goes for a case the mirror files under no vehicle the cloud has named.
enum class CopySearch : uint8_t {
    EveryVehicle,  // every vehicle the cloud lists is asked too, as above
    KnownPlates,   // only the vehicles the mirror files it under and those with the plates known
                   // here: the requests grow with the case's plates, not with the account
};

// The same with the vehicles whose rows file the case here given (vehicles_filing, read by the
// caller) and the cloud's answers shared with the look-ups of other cases (vehicle_asks.hpp).
[[nodiscard]] api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c,
                                                                        const std::vector<VehicleRef>& here,
                                                                        VehicleAsks& asks,
                                                                        CopySearch search = CopySearch::EveryVehicle);

}  // namespace cases::sync
