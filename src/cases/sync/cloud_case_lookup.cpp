#include "cases/sync/cloud_case_lookup.hpp"

#include <set>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/plate.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/vehicle_asks.hpp"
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
    Search(const UnansweredCase& c, VehicleAsks& asks) : case_(c), asks_(asks) {}

    // The copy when this vehicle's detail lists it; a failure that ends the search.
    api::SyncResult<std::optional<CloudCopy>> ask(const std::string& vehicle_id) {
        if (vehicle_id.empty() || !asked_.insert(vehicle_id).second) return std::optional<CloudCopy>();
        const auto& detail = asks_.detail(vehicle_id);
        if (!detail) {
            const api::SyncError& e = detail.error();
            if (ends_the_search(e)) return std::unexpected(e);
            if (e.kind != Kind::Server || e.status != 404) failed_ = e;
            return std::optional<CloudCopy>();
        }
        for (const ProblemView& p : detail->problems) {
            for (const DiagnosticSummary& d : p.diagnostics) {
                if (d.client_uuid == case_.case_client_uuid && !d.external_id.empty()) {
                    return CloudCopy{d.external_id, vehicle_id, detail->plate, p.client_uuid, d};
                }
            }
        }
        return std::optional<CloudCopy>();
    }

    // The same for every vehicle with the plate.
    api::SyncResult<std::optional<CloudCopy>> ask_plate(const std::optional<std::string>& plate) {
        if (!searched_.insert(normalize_plate(plate.value_or(""))).second) return std::optional<CloudCopy>();
        return ask_listed(asks_.with_plate(plate), "the plate search ends past its page cap");
    }

    // The same for every vehicle the cloud lists that was not asked yet.
    api::SyncResult<std::optional<CloudCopy>> ask_every_vehicle() {
        return ask_listed(asks_.every_vehicle(), "the vehicle list ends past its page cap");
    }

    // Each vehicle of a list, or the failure that kept the list from coming. A list cut off may
    // have missed the vehicle that holds the copy.
    api::SyncResult<std::optional<CloudCopy>> ask_listed(const api::SyncResult<VehicleList>& vehicles, const char* cut_off) {
        if (!vehicles) {
            if (ends_the_search(vehicles.error())) return std::unexpected(vehicles.error());
            failed_ = vehicles.error();
            return std::optional<CloudCopy>();
        }
        if (vehicles->has_next) failed_ = api::SyncError::malformed(cut_off);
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
    VehicleAsks& asks_;
    std::set<std::string> asked_;     // vehicle ids
    std::set<std::string> searched_;  // normalised plates
    std::optional<api::SyncError> failed_;
};

}  // namespace

api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c) {
    VehicleAsks asks;
    return find_cloud_copy(c, vehicles_filing(c), asks);
}

api::SyncResult<std::optional<CloudCopy>> find_cloud_copy(const UnansweredCase& c, const std::vector<VehicleRef>& here,
                                                          VehicleAsks& asks, CopySearch reach) {
    Search search(c, asks);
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
    // Filed here under no vehicle the cloud has named to this computer (only under a vehicle known
    // here alone, or no longer at all: a deletion of the whole vehicle took its rows): the cloud's
    // vehicle that the upload made may have changed its plate since (on another computer, or
    // here before that vehicle was known), and no plate known here finds it. Before the cloud's
    // "none" is taken, every vehicle it lists is asked.
    if (reach == CopySearch::EveryVehicle && !server_vehicle_here && search.all_answered()) {
        auto found = search.ask_every_vehicle();
        if (!found || *found) return found;
    }
    return search.none();
}

}  // namespace cases::sync
