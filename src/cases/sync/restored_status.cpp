/*
 * Settles the statuses a backup brought in one pass: the rows are read from the mirror, their
 * problems looked up through the search, the cloud's answers written back, and the rest sorted.
 * The search works with local ids, so two maps keyed by them lead back to the client uuids. Only
 * what the search reports as gone is returned; a held problem is not in the set.
 */
#include "cases/sync/restored_status.hpp"

#include <map>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/problem_naming.hpp"
#include "util/logging.hpp"

namespace cases::sync {

std::set<std::string> check_restored_statuses(VehicleAsks* asks) {
    std::set<std::string> unknown_to_cloud;
    auto db = cloud_env()->open_mirror();
    // A mirror that does not open or read gives an empty set too, so no problem counts as
    // confirmed absent.
    if (!db) return unknown_to_cloud;
    auto& log = util::logger("cases::sync");
    const auto restored = mirror::restored_problems_on(*db);
    if (!restored) {
        log.warn("restored problem statuses: {}", restored.error());
        return unknown_to_cloud;
    }
    if (restored->empty()) return unknown_to_cloud;
    std::map<std::string, LocalProblemCases> asked;  // by local id
    std::map<std::string, std::string> uuid_of;      // local id -> client uuid
    for (const mirror::RestoredProblem& p : *restored) {
        const std::string local = mirror::local_problem_id(p.client_uuid);
        asked[local] = LocalProblemCases{.vehicle_id = p.vehicle_id, .plate = p.plate};
        uuid_of[local] = p.client_uuid;
    }
    std::map<std::string, ProblemView> in_cloud;  // by client uuid
    const ProblemSearch search = search_cloud_problems(
        asked,
        [&](const VehicleDetail& d) {
            for (const ProblemView& p : d.problems) {
                // A detail may list problems not asked about; these are skipped, and the first
                // view of a uuid stands.
                if (p.client_uuid && asked.contains(mirror::local_problem_id(*p.client_uuid))) in_cloud.emplace(*p.client_uuid, p);
            }
        },
        asks);
    for (const auto& [uuid, p] : in_cloud) {
        // A failed write is only logged: the other problems still get theirs.
        if (auto taken = mirror::take_cloud_status_on(*db, uuid, p.status, p.resolution_notes); !taken) {
            log.warn("take the cloud's status of problem {}: {}", uuid, taken.error());
        }
    }
    for (const auto& [local, why] : search.gone) {
        if (const auto uuid = uuid_of.find(local); uuid != uuid_of.end()) unknown_to_cloud.insert(uuid->second);
    }
    if (!search.held.empty()) retry_kept_work("restored statuses", [] { kick_all_drains(); });
    return unknown_to_cloud;
}

}  // namespace cases::sync
