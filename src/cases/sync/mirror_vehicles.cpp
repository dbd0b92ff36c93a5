/*
 * Runs two queries on the local mirror database and turns their rows into id and plate pairs
 * through one shared reader. A mirror that does not open or a statement that does not prepare
 * gives an empty list, which callers cannot tell from a query without matches.
 */
#include "cases/sync/mirror_vehicles.hpp"

#include "cases/cloud_env.hpp"
#include "cases/mirror/connection.hpp"

namespace cases::sync {
namespace {

// The rows of a statement that selects a vehicle's id and its plate, in that order.
std::vector<VehicleRef> vehicle_rows(mirror::Statement& st) {
    std::vector<VehicleRef> out;
    for (;;) {
        // An error ends the loop just as the last row does, so the rows read before it are still
        // returned.
        auto row = st.step();
        if (!row || !*row) break;
        auto id = st.text(0);
        auto plate = st.opt_text(1);
        if (id && plate) out.push_back({std::move(*id), std::move(*plate)});
    }
    return out;
}

}  // namespace

std::vector<VehicleRef> mirror_server_vehicles() {
    auto db = cloud_env()->open_mirror();
    if (!db) return {};
    auto st = mirror::Statement::prepare(*db, "SELECT external_id, plate FROM vehicles WHERE external_id NOT LIKE ?1");
    if (!st) return {};
    st->bind(1, mirror::kLocalIdPattern);
    return vehicle_rows(*st);
}

std::vector<VehicleRef> vehicles_filing(const UnansweredCase& c) {
    auto db = cloud_env()->open_mirror ? cloud_env()->open_mirror() : std::nullopt;
    if (!db) return {};
    return vehicles_filing(*db, c);
}

std::vector<VehicleRef> vehicles_filing(mirror::MirrorConnection& db, const UnansweredCase& c) {
    // The placeholders are numbered, so ?2 may stand before ?1 in the text. The LEFT JOIN keeps a
    // problem whose vehicle has no row, with a NULL plate. Nothing removes duplicates: two
    // matching problems of one vehicle list it twice.
    auto st = mirror::Statement::prepare(
        db,
        "SELECT p.vehicle_external_id, v.plate FROM problems p"
        " LEFT JOIN vehicles v ON v.external_id = p.vehicle_external_id"
        " WHERE p.client_uuid = ?2"
        " OR p.external_id IN (SELECT problem_external_id FROM diagnostics WHERE client_uuid = ?1)");
    if (!st) return {};
    st->bind(1, c.case_client_uuid).bind(2, c.problem_client_uuid);
    return vehicle_rows(*st);
}

}  // namespace cases::sync
