#pragma once
// Where the cases of problems the server has not named yet stand. An edit of such a problem
// waits under the problem's local id ("local-p-<problem client uuid>") until a vehicle's detail
// gives the problem's server id, and the cloud has the problem only once it has a case filed
// under it. So the edit is kept, and counted as waiting, only while a case of the problem can
// still reach the cloud: one is queued (or about to be), or delivered.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "util/result.hpp"

namespace cases::sync {

struct LocalProblemCases {
    // The vehicle the mirror files the problem under (a server id, or the local id of a vehicle
    // filed here) and its plate; empty when the mirror holds no row of the problem.
    std::string vehicle_id;
    std::optional<std::string> plate;
    bool delivered = false;   // the cloud has a case of the problem
    bool on_its_way = false;  // a case of it waits in the case outbox, or is about to

    [[nodiscard]] bool can_reach_cloud() const { return delivered || on_its_way; }
};

// Each of these local problem ids with where its problem's cases stand. A case of a problem is
// one the mirror files under it (under its local row, or the server twin of that row). Reads the mirror, the case outbox, the restored cases still to queue and the
// delivered-cases map; an error when the mirror cannot be read, so that a failed read drops no
// edit. Blocking: worker threads only.
[[nodiscard]] util::Result<std::map<std::string, LocalProblemCases>> local_problem_cases(
    const std::set<std::string>& local_problem_ids);

// Whether an edit queued under this problem id is one that waits for the problem's server id.
[[nodiscard]] bool waits_for_server_id(const std::string& problem_id);

}  // namespace cases::sync
