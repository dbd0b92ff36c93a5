#pragma once
// Whether the cloud holds a copy of a case whose upload got no answer: the service files a case
// under the vehicle with its plate and lists it in that vehicle's detail as a diagnostic named by
// the case's client uuid. The vehicle's plate may have changed since the upload, here or from
// another computer: the vehicle the mirror files the case under is asked too, by its server id
// and by the plate its row holds now, and a case filed only under a vehicle known here alone is
// looked for in the detail of every vehicle the cloud lists. Blocking; background threads only.

#include <optional>
#include <string>

#include "cases/api/sync_error.hpp"
#include "cases/sync/unanswered_cases.hpp"

namespace cases::sync {

// The cloud's copy of the case; nullopt once the cloud said it holds none. Asked
// in turn: the detail of each server vehicle the mirror files the case under (its diagnostic's
// row, while one is left, and its problem's row), then the vehicles with each plate the case was
// sent with and each plate those rows hold now, every page of each plate's search first; then,
// for a case filed here only under vehicles the cloud has not named to this computer ("local-"
// ids), every vehicle the cloud lists (fetch_all_vehicles): no plate known here may lead to the
// vehicle the upload made. A vehicle is asked once, and one whose detail answers 404 is gone. Otherwise the failure that
// kept the cloud from telling: a failure of the connection, the login or a request to slow down
// at once; any other (a server fault, an unreadable reply, a search cut off at the page cap)
// once no other vehicle turned out to hold the copy.
// A copy of a case the cloud holds: its server id, and the vehicle whose detail lists it.
struct CloudCopy {
    std::string case_external_id;
    std::string vehicle_external_id;
};

[[nodiscard]] api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c);

}  // namespace cases::sync
