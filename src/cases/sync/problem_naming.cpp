#include "cases/sync/problem_naming.hpp"

#include <set>
#include <vector>

#include "cases/mirror/case_rows.hpp"
#include "cases/plate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/vehicle_fetch.hpp"

namespace cases::sync {
namespace {

// A vehicle of problems whose edits wait for the problems' server ids, as the mirror files it.
struct UnnamedVehicle {
    std::optional<std::string> plate;
    std::set<std::string> problems;  // their local ids
};

enum class Failure : uint8_t {
    Held,  // about this vehicle alone: its problems wait, the other vehicles go on
    Stop,  // about the cloud: the pass ends
};

Failure failure_of(const api::SyncError& e) {
    using K = api::SyncError::Kind;
    switch (e.kind) {
        case K::Network:  // marked as a cloud failure by the call itself
        case K::Auth: return Failure::Stop;
        case K::RateLimited: note_cloud_away(); return Failure::Stop;
        case K::Rejected:
        case K::Server:
        case K::Malformed: return Failure::Held;
    }
    return Failure::Stop;
}

// The cloud's vehicles that may hold the problems: the server's vehicle, or those with the plate
// of a vehicle filed here (none when it has no plate); or why the look-up failed.
struct Candidates {
    std::vector<std::string> ids;
    std::optional<Failure> failed;
};

Candidates candidates(const std::string& vehicle_id, const UnnamedVehicle& v, VehicleAsks& asks) {
    if (!vehicle_id.starts_with("local-")) return {{vehicle_id}, std::nullopt};
    // Filed here: the cloud's vehicle with the plate, which the server keys its vehicles by. The
    // search also lists longer plates that hold this one, so the vehicle may be on any page.
    const std::string plate = v.plate ? normalize_plate(*v.plate) : std::string();
    if (plate.empty()) return {};
    const auto& listed = asks.with_plate(*v.plate);
    if (!listed) return {{}, failure_of(listed.error())};
    Candidates out;
    for (const VehicleSummary& s : listed->vehicles) out.ids.push_back(s.external_id);
    // A search cut short at the page cap may have left a vehicle with the plate out: its problems
    // are not taken for gone, whatever the vehicles found answer.
    if (listed->has_next) out.failed = Failure::Held;
    return out;
}

// Why the cloud has none of the problems left in `v`, every vehicle that could hold them having
// answered.
const char* why_gone(const UnnamedVehicle& v, const Candidates& found, bool answered) {
    if (answered) return "its vehicle in the cloud does not list it";
    if (!found.ids.empty()) return "its vehicle is no longer in the cloud";
    if (!v.plate || normalize_plate(*v.plate).empty()) return "its vehicle has no plate to find it by in the cloud";
    return "no vehicle in the cloud has its plate";
}

}  // namespace

ProblemSearch search_cloud_problems(const std::map<std::string, LocalProblemCases>& problems,
                                    const std::function<void(const VehicleDetail&)>& on_detail, VehicleAsks* shared) {
    VehicleAsks own;
    VehicleAsks& asks = shared != nullptr ? *shared : own;
    std::map<std::string, UnnamedVehicle> vehicles;
    for (const auto& [local, p] : problems) {
        UnnamedVehicle& v = vehicles[p.vehicle_id];
        v.plate = p.plate;
        v.problems.insert(local);
    }
    ProblemSearch out;
    for (auto& [vehicle_id, unnamed] : vehicles) {
        Candidates found = candidates(vehicle_id, unnamed, asks);
        bool answered = false;  // a detail of a vehicle that may hold them came
        for (const std::string& id : found.ids) {
            const auto& detail = asks.detail(id);
            if (!detail) {
                const api::SyncError& e = detail.error();
                if (e.kind != api::SyncError::Kind::Server || e.status != 404) found.failed = failure_of(e);
                if (found.failed == Failure::Stop) break;
                continue;
            }
            answered = true;
            if (on_detail) on_detail(*detail);
            for (const ProblemView& p : detail->problems) {
                if (p.client_uuid) unnamed.problems.erase(mirror::local_problem_id(*p.client_uuid));
            }
            if (unnamed.problems.empty()) break;
        }
        if (found.failed == Failure::Stop) {
            out.goes_on = false;
            return out;
        }
        // Gone only once every vehicle that could hold them answered without them.
        if (found.failed) {
            out.held.insert(unnamed.problems.begin(), unnamed.problems.end());
            continue;
        }
        const char* why = why_gone(unnamed, found, answered);
        for (const std::string& local : unnamed.problems) out.gone.emplace(local, why);
    }
    return out;
}

ProblemSearch requeue_delivered_problem_edits(const std::map<std::string, LocalProblemCases>& problems) {
    return search_cloud_problems(problems, [](const VehicleDetail& d) { (void)requeue_local_problem_edits(d); });
}

}  // namespace cases::sync
