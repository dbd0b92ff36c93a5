#pragma once
// Looking up, in the cloud, problems filed here that the server has not named yet ("local-p-…"
// rows): the cloud names a problem only in the detail of its vehicle, once it has a case of the
// problem. The problem drain moves the edits queued under such problems' local ids to the server
// ids this finds; the push of local cases asks whether the cloud holds a problem whose status a
// backup brought.

#include <functional>
#include <map>
#include <set>
#include <string>

#include "cases/sync/problem_cases.hpp"
#include "cases/sync/vehicle_asks.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

struct ProblemSearch {
    // False when the search ended early: no access token, a network failure, or a request to slow
    // down (which arms the retry run). The problems it did not reach are neither named nor gone.
    bool goes_on = true;
    // Local ids whose problem the cloud answered is gone, each with why: its vehicle is not
    // there (the detail answered 404, or no vehicle has the plate) or does not list it. A
    // vehicle filed here without a plate is one the cloud can never be asked for.
    std::map<std::string, std::string> gone;
    // Local ids whose vehicle's look-up failed for itself alone: they wait for a later search.
    std::set<std::string> held;
};

// For these problems (by local id, with the vehicle and plate the mirror files each under), the
// detail of each cloud vehicle that may hold them is handed to `on_detail` as it comes. The
// vehicle is the one the mirror files the problem under when the server named it, else (a
// vehicle filed here) the cloud's vehicle with its plate, found with a search of that plate read
// to its last page (several with the plate: one detail after another until the problems are
// named). A vehicle whose look-up fails otherwise (a server fault, an unreadable reply, a
// refusal, on any page of the search, or a search cut short at the page cap) holds back its own
// problems only: the others go on, and the cloud is not marked away for it.
// The cloud's answers are shared through `asks` when given (vehicle_asks.hpp).
[[nodiscard]] ProblemSearch search_cloud_problems(const std::map<std::string, LocalProblemCases>& problems,
                                                  const std::function<void(const VehicleDetail&)>& on_detail,
                                                  VehicleAsks* asks = nullptr);

// For these problems, of which the cloud has a case (by local id): the edits queued under their
// local ids move to the server ids that the details of their vehicles give, as
// requeue_local_problem_edits (vehicle_fetch.hpp) moves them. The drain asks for a later pass of
// its own for the problems held.
[[nodiscard]] ProblemSearch requeue_delivered_problem_edits(const std::map<std::string, LocalProblemCases>& problems);

}  // namespace cases::sync
