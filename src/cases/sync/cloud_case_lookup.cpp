#include "cases/sync/cloud_case_lookup.hpp"

#include <set>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/plate.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/text_trim.hpp"

namespace cases::sync {
namespace {

using Kind = api::SyncError::Kind;

// A failure that says nothing of one vehicle: asking the next one would fail alike.
bool ends_the_search(const api::SyncError& e) {
    return e.kind == Kind::Network || e.kind == Kind::Auth || e.kind == Kind::RateLimited;
}

bool is_local_vehicle(const std::string& id) { return id.starts_with("local-"); }

// The look-up's walk over vehicles, each asked once.
class Search {
public:
    explicit Search(const UnansweredCase& c) : case_(c) {}

    // The copy when this vehicle's detail lists it; a failure that ends the search.
    api::SyncResult<std::optional<CloudCopy>> ask(const std::string& vehicle_id) {
        if (vehicle_id.empty() || !asked_.insert(vehicle_id).second) return std::optional<CloudCopy>();
        auto detail = fetch_vehicle_detail(vehicle_id);
        if (!detail) {
            const api::SyncError& e = detail.error();
            if (ends_the_search(e)) return std::unexpected(e);
            if (e.kind != Kind::Server || e.status != 404) failed_ = e;
            return std::optional<CloudCopy>();
        }
        for (const ProblemView& p : detail->problems) {
            for (const DiagnosticSummary& d : p.diagnostics) {
                if (d.client_uuid == case_.case_client_uuid && !d.external_id.empty()) {
                    return CloudCopy{d.external_id, vehicle_id};
                }
            }
        }
        return std::optional<CloudCopy>();
    }

    // The same for every vehicle with the plate.
    api::SyncResult<std::optional<CloudCopy>> ask_plate(const std::optional<std::string>& plate) {
        if (!searched_.insert(normalize_plate(plate.value_or(""))).second) return std::optional<CloudCopy>();
        auto vehicles = fetch_vehicles_with_plate(plate);
        if (!vehicles) {
            if (ends_the_search(vehicles.error())) return std::unexpected(std::move(vehicles).error());
            failed_ = std::move(vehicles).error();
            return std::optional<CloudCopy>();
        }
        // A search cut off may have missed the vehicle that holds the copy.
        if (vehicles->has_next) failed_ = api::SyncError::malformed("the plate search ends past its page cap");
        for (const VehicleSummary& v : vehicles->vehicles) {
            auto found = ask(v.external_id);
            if (!found || *found) return found;
        }
        return std::optional<CloudCopy>();
    }

    // The same for every vehicle the cloud lists that was not asked yet.
    api::SyncResult<std::optional<CloudCopy>> ask_every_vehicle() {
        auto vehicles = fetch_all_vehicles();
        if (!vehicles) {
            if (ends_the_search(vehicles.error())) return std::unexpected(std::move(vehicles).error());
            failed_ = std::move(vehicles).error();
            return std::optional<CloudCopy>();
        }
        if (vehicles->has_next) failed_ = api::SyncError::malformed("the vehicle list ends past its page cap");
        for (const VehicleSummary& v : vehicles->vehicles) {
            auto found = ask(v.external_id);
            if (!found || *found) return found;
        }
        return std::optional<CloudCopy>();
    }

    // Whether every vehicle asked so far answered.
    [[nodiscard]] bool all_answered() const { return !failed_; }

    // Nothing found: none, or the failure that kept the cloud from telling.
    api::SyncResult<std::optional<CloudCopy>> none() {
        if (failed_) return std::unexpected(std::move(*failed_));
        return std::optional<CloudCopy>();
    }

private:
    const UnansweredCase& case_;
    std::set<std::string> asked_;     // vehicle ids
    std::set<std::string> searched_;  // normalised plates
    std::optional<api::SyncError> failed_;
};

}  // namespace

api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c) {
    Search search(c);
    const std::vector<VehicleRef> here = vehicles_filing(c);
    bool server_vehicle_here = false;
    for (const VehicleRef& v : here) {
        if (is_local_vehicle(v.external_id)) continue;
        server_vehicle_here = true;
        auto found = search.ask(v.external_id);
        if (!found || *found) return found;
    }
    std::vector<std::optional<std::string>> plates = c.plates;
    for (const VehicleRef& v : here) {
        // A row without a plate names no plate to search by (a search for none lists them all).
        if (v.plate && !trim_white_space(*v.plate).empty()) plates.push_back(v.plate);
    }
    for (const std::optional<std::string>& plate : plates) {
        auto found = search.ask_plate(plate);
        if (!found || *found) return found;
    }
    // Filed here only under a vehicle the cloud has not named to this computer: the cloud's
    // vehicle that the upload made may have changed its plate since (on another computer, or
    // here before that vehicle was known), and no plate known here finds it. Before the cloud's
    // "none" is taken, every vehicle it lists is asked.
    if (!here.empty() && !server_vehicle_here && search.all_answered()) {
        auto found = search.ask_every_vehicle();
        if (!found || *found) return found;
    }
    return search.none();
}

}  // namespace cases::sync
