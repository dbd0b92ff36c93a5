#include "cases/sync/push_take.hpp"

#include <optional>
#include <set>

#include "cases/cloud_env.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/local_versions.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/server_copy.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

// The detail of the cloud's vehicle that lists the case, found by the plate of its copy: for a
// copy asked for by its id, whose vehicle the question did not name.
const VehicleDetail* vehicle_listing(const CaseDetail& copy, VehicleAsks& asks) {
    const auto& vehicles = asks.with_plate(copy.plate);
    if (!vehicles) return nullptr;
    for (const VehicleSummary& v : vehicles->vehicles) {
        const auto& detail = asks.detail(v.external_id);
        if (!detail) continue;
        for (const ProblemView& p : detail->problems) {
            for (const DiagnosticSummary& d : p.diagnostics) {
                if (d.client_uuid == copy.client_uuid) return &*detail;
            }
        }
    }
    return nullptr;
}

}  // namespace

Taken take_cloud_copies(const std::map<std::string, HeldCopy>& holds, const std::vector<Candidate>& candidates,
                        VehicleAsks& asks) {
    Taken out;
    if (holds.empty()) return out;
    auto& log = util::logger("cases::sync");
    auto db = cloud_env()->open_mirror();
    if (!db) {
        for (const auto& [uuid, held] : holds) out.later.push_back(uuid);
        return out;
    }
    std::map<std::string, const Candidate*> candidate_of;
    for (const Candidate& c : candidates) candidate_of.emplace(c.sought.case_client_uuid, &c);
    const LocalVersions versions;
    DeliveredPairs taken;
    std::set<std::string> vehicles;        // the details that name the problems of the copies taken
    std::vector<CaseDetail> by_plate;      // copies taken whose vehicle no question named
    for (auto [uuid, held] : holds) {
        if (!fetch_held_copy(uuid, held)) {
            out.later.push_back(uuid);
            continue;
        }
        CaseDetail& copy = *held.copy;
        auto fate = LocalVersions::Copy::File;
        util::Status stored = mirror::in_write_transaction(*db, [&]() -> util::Status {
            fate = versions.decide(*db, uuid, held.case_external_id);
            if (fate == LocalVersions::Copy::File) QRV_TRY(store_server_copy(*db, copy));
            return {};
        });
        if (!stored) {
            log.warn("case {} waits: the cloud's copy could not be stored: {}", uuid, stored.error());
            out.later.push_back(uuid);
            continue;
        }
        switch (fate) {
            case LocalVersions::Copy::File:
                log.info("case {} not sent: the cloud holds it already, and this computer took its copy", uuid);
                taken.emplace_back(uuid, held.case_external_id);
                if (held.vehicle_external_id) vehicles.insert(*held.vehicle_external_id);
                else by_plate.push_back(std::move(copy));
                out.settled.push_back(uuid);
                break;
            case LocalVersions::Copy::KeepHere:
                log.info("case {} not sent and its cloud copy not taken: a version saved here since stands", uuid);
                out.later.push_back(uuid);
                break;
            case LocalVersions::Copy::Deleted: out.settled.push_back(uuid); break;
        }
    }
    mark_cases_delivered(taken);
    // Sent by the run of the drains that follows a push. A copy asked for by its id names no
    // vehicle: its vehicle is looked for only while an edit of its problem waits for the server id.
    if (!by_plate.empty()) {
        const ProblemOverrides waiting = pending_problem_overrides();
        for (const CaseDetail& copy : by_plate) {
            const auto c = candidate_of.find(copy.client_uuid);
            const std::optional<std::string>& problem =
                c == candidate_of.end() ? std::nullopt : c->second->problem_external_id;
            if (!problem || !waits_for_server_id(*problem)) continue;
            if (!waiting.statuses.contains(*problem) && !waiting.labels.contains(*problem)) continue;
            if (const VehicleDetail* detail = vehicle_listing(copy, asks)) (void)requeue_local_problem_edits(*detail);
        }
    }
    for (const std::string& id : vehicles) {
        if (const auto& detail = asks.detail(id)) (void)requeue_local_problem_edits(*detail);
    }
    return out;
}

}  // namespace cases::sync
