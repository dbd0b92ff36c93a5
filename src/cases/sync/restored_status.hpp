#pragma once
// A problem's status that a backup brought (mirror/status_origin.hpp) is the status the problem
// had when the package was made; the cloud may hold the problem with a later one, and notes
// beside it, set on another computer since. Before the push of local cases sends such a status,
// it asks the cloud whether it holds the problem, by the problem's client uuid in the detail of
// its vehicle (problem_naming.hpp):
// - held: nothing is sent; the row takes the cloud's status and notes, unless the user set a
//   status here meanwhile;
// - none: the status goes, queued before the case that files the problem there;
// - the cloud cannot tell now (away, a server fault, a look-up cut short): the cases of the
//   problem stay here, marked for a later push (restore_queue.hpp), rather than sending a status
//   that may be older than the cloud's.

#include <set>
#include <string>

#include "cases/sync/vehicle_asks.hpp"

namespace cases::sync {

// Blocking: for every problem not named by the server yet whose row holds a status a backup
// brought and that has a case waiting here for its server id. The client uuids of the problems
// the cloud answered it does not hold. A vehicle whose look-up failed for itself alone gets a
// later run of the drains of its own.
// The cloud's answers are shared through `asks` when given (vehicle_asks.hpp).
[[nodiscard]] std::set<std::string> check_restored_statuses(VehicleAsks* asks = nullptr);

}  // namespace cases::sync
