#include "cases/sync/cloud_case_lookup.hpp"

#include <set>

#include "cases/plate.hpp"
#include "cases/sync/vehicle_fetch.hpp"

namespace cases::sync {
namespace {

using Kind = api::SyncError::Kind;

// A failure that says nothing of one vehicle: asking the next one would fail alike.
bool ends_the_search(const api::SyncError& e) {
    return e.kind == Kind::Network || e.kind == Kind::Auth || e.kind == Kind::RateLimited;
}

}  // namespace

api::SyncResult<std::optional<std::string>> find_cloud_copy(const UnansweredCase& c) {
    std::optional<api::SyncError> failed;
    std::set<std::string> searched;  // normalised plates
    for (const std::optional<std::string>& plate : c.plates) {
        if (!searched.insert(normalize_plate(plate.value_or(""))).second) continue;
        auto vehicles = fetch_vehicles_with_plate(plate);
        if (!vehicles) {
            if (ends_the_search(vehicles.error())) return std::unexpected(std::move(vehicles).error());
            failed = std::move(vehicles).error();
            continue;
        }
        // A search cut off may have missed the vehicle that holds the copy.
        if (vehicles->has_next) failed = api::SyncError::malformed("the plate search ends past its page cap");
        for (const VehicleSummary& v : vehicles->vehicles) {
            auto detail = fetch_vehicle_detail(v.external_id);
            if (!detail) {
                const api::SyncError& e = detail.error();
                if (ends_the_search(e)) return std::unexpected(e);
                if (e.kind != Kind::Server || e.status != 404) failed = e;
                continue;
            }
            for (const ProblemView& p : detail->problems) {
                for (const DiagnosticSummary& d : p.diagnostics) {
                    if (d.client_uuid == c.case_client_uuid && !d.external_id.empty()) return d.external_id;
                }
            }
        }
    }
    if (failed) return std::unexpected(std::move(*failed));
    return std::optional<std::string>();
}

}  // namespace cases::sync
