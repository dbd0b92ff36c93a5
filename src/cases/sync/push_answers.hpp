#pragma once
// What the push of local cases asks the cloud before it sends a case (push_local.hpp), and what
// the cloud said. A case is asked about the cheapest way that can tell:
//   - one whose backup names its server id is asked for by that id (GET the case: the case with
//     its client uuid, the cloud holds it; 404, it lacks it);
//   - any other is looked up by the vehicles the mirror files it under and the plates known here
//     (cloud_case_lookup.hpp), a vehicle at a time with the answers shared (vehicle_asks.hpp), but
//     never through every vehicle of the account: the requests grow with the cases' plates, not
//     with the account. This holds also for a case that never reached the cloud from the computer
//     that made its backup: the backup may have been restored on another computer too, whose push
//     sent it, and what was saved there since stands.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cases/model/case_detail.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restored_cases.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_asks.hpp"

namespace cases::sync {

// A local case the push would send, as the first read of the push found it.
struct Candidate {
    UnansweredCase sought;           // its client uuid, the plate it goes with, its problem
    std::vector<VehicleRef> filing;  // the vehicles whose rows file it here
    // The resolution made here of its problem, not yet named by the server, that goes before it
    // (or, when the cloud holds the case already, goes on its own).
    std::optional<ProblemStatusOp> resolution;
    // The id of the problem row it is filed under ("local-p-…" while the server has not named it).
    std::optional<std::string> problem_external_id;
    // What its backup said, for a case an import restored.
    std::optional<RestoredCase> restored;
};

// A copy of a case the cloud holds.
struct HeldCopy {
    std::string case_external_id;
    std::optional<std::string> vehicle_external_id;  // the vehicle whose detail listed it, when asked so
    std::optional<CaseDetail> copy;                  // the copy itself, when fetched already
};

// What the cloud said of the candidates.
struct Answers {
    std::set<std::string> lacks;             // sent
    std::map<std::string, HeldCopy> holds;   // sent over, or taken: push_local.hpp
    std::vector<std::string> cannot_tell;    // marked for a later push
};

// The held copy itself, fetched when the question did not fetch it; false (with a log line) when
// it cannot be had now, or another case answered under its id.
[[nodiscard]] bool fetch_held_copy(const std::string& case_client_uuid, HeldCopy& held);

// Each candidate's question, in order. A failure that says nothing of one case (the connection,
// the login, a request to slow down) leaves the cases not asked yet undecided too; cases left so
// arm a later run of the drains.
[[nodiscard]] Answers ask_cloud_first(const std::vector<Candidate>& candidates, VehicleAsks& asks);

}  // namespace cases::sync
