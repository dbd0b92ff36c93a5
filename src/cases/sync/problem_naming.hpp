#pragma once
// The problem drain's own look-up of the server ids of problems filed here whose edits wait
// under the problems' local ids ("local-p-…"): the cloud names a problem only in the detail of
// its vehicle, once it has a case of the problem.

#include <map>
#include <string>

#include "cases/sync/problem_cases.hpp"

namespace cases::sync {

struct ProblemNaming {
    // False when the pass is to end: no access token, a network failure, or a request to slow
    // down (which arms the retry run).
    bool goes_on = true;
    // Local ids whose problem the cloud answered is gone, each with why: its vehicle is not
    // there (the detail answered 404, or no vehicle has the plate) or does not list it. A
    // vehicle filed here without a plate is one the cloud can never be asked for.
    std::map<std::string, std::string> gone;
    // A vehicle's look-up failed for itself alone: its problems' edits wait for a later pass.
    bool held = false;
};

// For these problems, of which the cloud has a case (by local id): the edits queued under their
// local ids move to the server ids that the detail of the problem's vehicle gives, as
// requeue_local_problem_edits (vehicle_fetch.hpp) moves them. The vehicle is the one the mirror
// files the problem under when the server named it, else (a vehicle filed here) the cloud's
// vehicle with its plate, found with a search of that plate read to its last page (several with
// the plate: one detail after another until the problems are named). A vehicle whose look-up
// fails otherwise (a server fault, an unreadable reply, a refusal, on any page of the search, or
// a search cut short at the page cap) holds back its own problems only: the others go on, and
// the cloud is not marked away for it; the drain asks for a later pass of its own.
[[nodiscard]] ProblemNaming requeue_delivered_problem_edits(const std::map<std::string, LocalProblemCases>& problems);

}  // namespace cases::sync
